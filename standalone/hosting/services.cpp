// The callbacks every Session hands the effect. Each one checks what it is
// given before following it and ends in a catch-all: nothing thrown here may
// reach the effect, which is C at the boundary.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "catalogue.h"
#include "registry.h"
#include "session_scope.h"
#include "skyfork/standalone/effect_facts.h"
#include "skyfork/standalone/faults.h"
#include "skyfork/standalone/host.h"
#include "skyfork/standalone/services.h"
#include "skyfork/standalone/thread_lender.h"
#include "skyfork/standalone/thread_pool.h"

namespace skyfork::standalone {
namespace {

// The most threads a lender may offer one render (as RenderThreads::perRender).
constexpr int kMaxLentThreads = 256;

// Set per thread by CurrentSessionScope. It is null on a thread where no scope is open, so each
// callback has to allow for that.
thread_local Session* tCurrent = nullptr;

// The text limits include the terminator, since Terminated asks for a length below the limit: an
// identifier may have 255 characters.
constexpr size_t kMaxIdentifier = 256;
constexpr size_t kMaxEntryText = 64 * 1024;
// Counts the closing null entry too, so a table holds at most 65535 texts.
constexpr uint64_t kMaxEntries = 65536;
constexpr size_t kMaxItemText = 64 * 1024;
constexpr int kMaxPopupItems = 256;

// The kinds AddParam accepts. HxParamLayer is not among them, so the effect cannot declare a layer
// this way.
constexpr int32_t kKnownKinds[] = {HxParamIntSlider, HxParamFixedSlider, HxParamCheckbox,   HxParamColor,
                                   HxParamPoint,     HxParamPopup,       HxParamGroupStart, HxParamGroupEnd};

bool KnownKind(int32_t kind) {
    for (int32_t k : kKnownKinds) {
        if (k == kind) return true;
    }
    return false;
}

// Looks at no more than limit bytes, so it can be asked about a text whose end is not known. Null
// counts as not terminated.
bool Terminated(const char* text, size_t limit) {
    return text != nullptr && strnlen(text, limit) < limit;
}

// Compares where the pixels are and how they are laid out, not their values, so a copy of a view
// still matches the original.
bool SameView(const RasterView& a, const RasterView& b) {
    return a.data == b.data && a.width == b.width && a.height == b.height && a.rowBytes == b.rowBytes;
}

// An area given by the effect, or the whole image for null; false when it
// does not lie inside the image.
bool ResolveArea(const HxRect* area, const RasterView& image, HxRect* resolved) {
    if (area == nullptr) {
        *resolved = {0, 0, image.width, image.height};
        return true;
    }
    // Right and bottom are exclusive. An area with left equal to right, or top equal to bottom, is
    // accepted and simply holds no pixels.
    if (area->left < 0 || area->top < 0 || area->left > area->right || area->top > area->bottom ||
        area->right > image.width || area->bottom > image.height) {
        return false;
    }
    *resolved = *area;
    return true;
}

// The row is widened before the multiplication, because the offset into a large image can exceed
// 32 bits: row 40000 at 60000 bytes each is 2.4 billion.
uint8_t* Row(const RasterView& image, int32_t y) {
    return image.data + static_cast<int64_t>(y) * image.rowBytes;
}

// FillImage's rows, in bands of bandRows rows when the render has threads.
struct FillRows {
    RasterView image;
    HxRect area;
    HxPixel color;
    // Must be set before Band runs. Fill does not use it.
    int32_t bandRows;

    // Fills the rows from top up to but not including bottom, between the area's left and right
    // edges.
    void Fill(int32_t top, int32_t bottom) const {
        const uint8_t bytes[4] = {color.alpha, color.red, color.green, color.blue};
        // Four equal bytes allow one memset per row; clearing to transparent black takes this
        // path.
        const bool zero = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
        for (int32_t y = top; y < bottom; ++y) {
            uint8_t* p = Row(image, y) + static_cast<size_t>(area.left) * 4;
            if (zero) {
                std::memset(p, 0, static_cast<size_t>(area.right - area.left) * 4);
                continue;
            }
            for (int32_t x = area.left; x < area.right; ++x, p += 4)
                std::memcpy(p, bytes, 4);
        }
    }

    // Static, so that it can be passed as a job function, with the FillRows as its context. Bands
    // past the end of the area do nothing: with 3 rows in bands of 1, index 5 gets top 5 and
    // bottom 3, and Fill's loop never starts.
    static void Band(void* context, int32_t index) {
        const FillRows& f = *static_cast<const FillRows*>(context);
        const int32_t top = f.area.top + index * f.bandRows;
        f.Fill(top, std::min(f.area.bottom, top + f.bandRows));
    }
};

}  // namespace

// The earlier session is kept and put back by the destructor, so scopes may nest. Scopes must end
// in reverse order on the thread that opened them.
CurrentSessionScope::CurrentSessionScope(Session* session) : previous_(tCurrent) {
    tCurrent = session;
}
CurrentSessionScope::~CurrentSessionScope() {
    tCurrent = previous_;
}

// The functions behind the two callback tables at the end. They are static, as the effect calls
// them through plain function pointers, and nesting them in Session gives them access to its
// members. Those without an effect reference use tCurrent and also work when it is null; those
// with one go through ForEffect, or ForJob on a pool thread, and refuse a reference that does not
// match. Where a fault is configured, it is answered after the call has been counted.
struct Session::Services {
    // The session of the running command, if effect is its reference.
    static Session* ForEffect(HxEffectRef effect) {
        Session* s = tCurrent;
        // A reference to another session is refused even if that session is alive, because only
        // the one running on this thread may be used.
        if (s == nullptr || effect != s->effectRef()) return nullptr;
        return s;
    }

    // Accepts the host's own definition, or another one of layer kind that describes the same
    // pixels. The kind is tested first because u.layer is meaningful for that kind only.
    static bool IsRenderLayer(const Session& s, const HxParamDef* layer) {
        if (layer == nullptr || s.renderLayer_ == nullptr) return false;
        if (layer == s.renderLayer_) return true;
        return layer->kind == HxParamLayer && SameView(layer->u.layer.image, s.renderLayer_->u.layer.image);
    }

    // The effect may pass its own copy of the output view, so the comparison is by content and not
    // by address.
    static bool IsRenderOutput(const Session& s, const RasterView* view) {
        return view != nullptr && s.renderOutput_ != nullptr && SameView(*view, *s.renderOutput_);
    }

    // The slot works both ways: it comes in pointing at the descriptor and goes out holding the
    // table's key. On failure it is left as it was, still pointing at the descriptor.
    static HxErr OpenStringTable(void** slot, int32_t /*code*/) {
        try {
            Session* s = tCurrent;
            if (s != nullptr) {
                ++s->counts_->openStringTable;
                // A configured fault is returned before the arguments are looked at, so it shows
                // even for a bad descriptor.
                if (s->faults_->openStringTable != 0) return s->faults_->openStringTable;
            }
            if (slot == nullptr || *slot == nullptr) return kHostErrBadArgument;
            const auto* descriptor = static_cast<const StringTableDescriptor*>(*slot);
            if (!Terminated(descriptor->identifier, kMaxIdentifier)) return kHostErrBadArgument;
            if (descriptor->count < 1 || descriptor->count > kMaxEntries || descriptor->entries == nullptr) {
                return kHostErrBadArgument;
            }
            // The count includes a closing entry whose text must be null. With a count of 4,
            // entries 0 to 2 are texts and entry 3 closes the list; a count of 1 makes an empty
            // table.
            const uint64_t texts = descriptor->count - 1;
            if (descriptor->entries[texts].text != nullptr) return kHostErrBadArgument;
            auto table = std::make_unique<StringTable>();
            table->owner = s;
            table->identifier = descriptor->identifier;
            for (uint64_t i = 0; i < texts; ++i) {
                const char* text = descriptor->entries[i].text;
                if (!Terminated(text, kMaxEntryText)) return kHostErrBadArgument;
                // Only the first '=' splits: "a=b=c" gives the key "a" and the default "b=c". Keys
                // and defaults grow together, which Translate relies on.
                const char* equals = std::strchr(text, '=');
                if (equals == nullptr) {
                    table->keys.emplace_back(text);
                    table->defaults.emplace_back();
                } else {
                    table->keys.emplace_back(text, static_cast<size_t>(equals - text));
                    table->defaults.emplace_back(equals + 1);
                }
            }
            // Done before the table is registered, while no other thread can find it, so the
            // registry's lock is not needed.
            registry::Translate(*table, s != nullptr ? s->catalogue_.get() : nullptr);
            *slot = registry::AddTable(std::move(table));
            return 0;
        } catch (const std::bad_alloc&) {
            return kHostErrOutOfMemory;
        } catch (...) {
            return kHostErrBadArgument;
        }
    }

    // Never returns null: an unknown table or a bad index reads as an empty text, so the effect
    // can use the result directly.
    static const char* GetString(void* table, int32_t index, int32_t, int32_t) {
        try {
            if (Session* s = tCurrent) ++s->counts_->getString;
            const char* text = registry::TableText(table, index);
            return text != nullptr ? text : "";
        } catch (...) {
            return "";
        }
    }

    // Clearing the slot after a successful close makes a second close of the same slot do nothing.
    static void CloseStringTable(void** slot) {
        try {
            if (Session* s = tCurrent) ++s->counts_->closeStringTable;
            if (slot == nullptr) return;
            // A slot still holding the descriptor (a refused open) is no table of ours.
            if (registry::CloseTable(*slot)) *slot = nullptr;
        } catch (...) {}
    }

    static HxHandle NewHandle(uint64_t size) {
        try {
            Session* s = tCurrent;
            if (s != nullptr) {
                ++s->counts_->newHandle;
                if (s->faults_->newHandleFails) return nullptr;
            }
            // Tested on the 64-bit value, before the registry converts it to size_t.
            if (size > kMaxHandleSize) return nullptr;
            return registry::NewHandle(s, size);
        } catch (...) {
            return nullptr;
        }
    }

    static void DisposeHandle(HxHandle handle) {
        try {
            if (Session* s = tCurrent) ++s->counts_->disposeHandle;
            // The callback has no result to return, so a handle the registry does not know is
            // ignored.
            registry::DisposeHandle(handle);
        } catch (...) {}
    }

    // Parameters must arrive in order, each one taking the next free place in declarations_. All
    // checks come before anything is stored, so a refused call uses up no place.
    static HxErr AddParam(HxEffectRef effect, int32_t index, const HxParamDef* def) {
        try {
            Session* s = ForEffect(effect);
            if (s == nullptr) return kHostErrBadArgument;
            ++s->counts_->addParam;
            // Counts refused calls as well. The fault below compares against it, starting from 1:
            // refuseParamAt 3 refuses the third call.
            ++s->addParamCalls_;
            if (s->command_ != CmdParamsSetup) return kHostErrNotNow;
            if (s->faults_->refuseParamAt > 0 && s->addParamCalls_ == s->faults_->refuseParamAt) {
                return s->faults_->refuseParamCode != 0 ? s->faults_->refuseParamCode : kHostErrParamRefused;
            }
            if (def == nullptr) return kHostErrBadArgument;
            // The place this parameter will take. With two already declared it is 2, so index must
            // be 2, or -1 for "append", and id must be 2 in both cases.
            const int32_t next = static_cast<int32_t>(s->declarations_.size());
            if (next >= kParamCount) return kHostErrParamRefused;
            if (index != -1 && index != next) return kHostErrParamRefused;
            if (def->id != next) return kHostErrParamRefused;
            if (!KnownKind(def->kind)) return kHostErrParamRefused;
            // The name is an array of fixed size, so its terminator has to lie inside it.
            if (std::memchr(def->name, '\0', HX_PARAM_NAME_SIZE) == nullptr) {
                return kHostErrParamRefused;
            }
            // The structure copy still holds the effect's text pointers. Popup and checkbox
            // replace theirs below with texts the session keeps.
            HxParamDef copy = *def;
            if (def->kind == HxParamPopup) {
                const HxPopupValue& popup = def->u.popup;
                if (!Terminated(popup.items, kMaxItemText)) return kHostErrParamRefused;
                if (popup.itemCount < 1 || popup.itemCount > kMaxPopupItems) {
                    return kHostErrParamRefused;
                }
                // Popup choices count from 1, so a default of 0 is refused and one equal to
                // itemCount is the last item.
                if (popup.dflt < 1 || popup.dflt > popup.itemCount) return kHostErrParamRefused;
                s->declaredTexts_.emplace_back(popup.items);
                // This pointer holds only while the string stays where it is, so declaredTexts_
                // must not move its elements or drop them while the declaration is in use.
                copy.u.popup.items = s->declaredTexts_.back().c_str();
            } else if (def->kind == HxParamCheckbox) {
                const char* label = def->u.checkbox.label;
                if (label != nullptr && !Terminated(label, kMaxItemText)) {
                    return kHostErrParamRefused;
                }
                // A missing label is stored as an empty text, so the stored declaration has no
                // null label.
                s->declaredTexts_.emplace_back(label != nullptr ? label : "");
                copy.u.checkbox.label = s->declaredTexts_.back().c_str();
            }
            s->declarations_.push_back(copy);
            return 0;
        } catch (const std::bad_alloc&) {
            return kHostErrOutOfMemory;
        } catch (...) {
            return kHostErrBadArgument;
        }
    }

    // Copies pixels unchanged between areas of equal size, row by row. Nothing is scaled or
    // clipped: an area reaching outside its image is an error.
    static HxErr CopyImage(HxEffectRef effect, const HxParamDef* source, RasterView* destination,
                           const HxRect* sourceArea, const HxRect* destinationArea) {
        try {
            Session* s = ForEffect(effect);
            if (s == nullptr) return kHostErrBadArgument;
            ++s->counts_->copyImage;
            if (s->faults_->copyImage != 0) return s->faults_->copyImage;
            if (!IsRenderLayer(*s, source) || !IsRenderOutput(*s, destination)) {
                return kHostErrBadArgument;
            }
            // From here on the session's own views are used. What the effect passed served only to
            // identify them.
            const RasterView& from = s->renderLayer_->u.layer.image;
            const RasterView& to = *s->renderOutput_;
            HxRect a, b;
            if (!ResolveArea(sourceArea, from, &a) || !ResolveArea(destinationArea, to, &b)) {
                return kHostErrImageMismatch;
            }
            const int32_t width = a.right - a.left, height = a.bottom - a.top;
            // Only the sizes have to agree, not the positions: columns 0 to 10 may be copied to
            // columns 5 to 15.
            if (width != b.right - b.left || height != b.bottom - b.top) {
                return kHostErrImageMismatch;
            }
            for (int32_t y = 0; y < height; ++y) {
                uint8_t* row = Row(to, b.top + y) + static_cast<size_t>(b.left) * 4;
                if (from.data == nullptr)  // a transparent layer without pixels
                    std::memset(row, 0, static_cast<size_t>(width) * 4);
                else
                    std::memmove(row, Row(from, a.top + y) + static_cast<size_t>(a.left) * 4,
                                 static_cast<size_t>(width) * 4);
            }
            return 0;
        } catch (...) {
            return kHostErrBadArgument;
        }
    }

    static HxErr FillImage(HxEffectRef effect, const HxPixel* color, const HxRect* area,
                           RasterView* destination) {
        try {
            Session* s = ForEffect(effect);
            if (s == nullptr) return kHostErrBadArgument;
            ++s->counts_->fillImage;
            if (s->faults_->fillImage != 0) return s->faults_->fillImage;
            if (!IsRenderOutput(*s, destination)) return kHostErrBadArgument;
            const RasterView& to = *s->renderOutput_;
            HxRect r;
            if (!ResolveArea(area, to, &r)) return kHostErrImageMismatch;
            // No color means transparent black, which clears the area.
            const HxPixel fill = color != nullptr ? *color : HxPixel{0, 0, 0, 0};
            FillRows fillRows{to, r, fill, 0};
            // A render with threads to lend clears its output on them too.
            const int bands = s->pool_ != nullptr && s->command_ == CmdRender ? s->threadsPerRender_ : 1;
            // Rounded up so that the bands cover all rows: 10 rows in 4 bands gives 3 rows each,
            // starting at rows 0, 3, 6 and 9, the last with a single row. The max keeps the
            // divisor positive.
            fillRows.bandRows = (r.bottom - r.top + bands - 1) / std::max(1, bands);
            // An empty area gives 0 rows per band and goes to the plain Fill, which then has
            // nothing to do.
            if (bands > 1 && fillRows.bandRows > 0) {
                // The bands read fillRows from this stack frame, so Run must not return before the
                // last of them has finished.
                s->pool_->Run(bands, &FillRows::Band, &fillRows, bands, s);
            } else {
                fillRows.Fill(r.top, r.bottom);
            }
            return 0;
        } catch (...) {
            return kHostErrBadArgument;
        }
    }

    static HxErr PollAbort(HxEffectRef effect) {
        try {
            Session* s = ForEffect(effect);
            if (s == nullptr) return kHostErrBadArgument;
            ++s->counts_->pollAbort;
            ++s->pollCalls_;
            // A real cancellation comes before a configured one and answers with the standard
            // code.
            if (s->cancelled_.load()) return kCancelCode;
            // Once the chosen poll is reached, later ones cancel too: with cancelAtPoll 3 the
            // first two polls return 0, and the third and all after it return the code.
            if (s->faults_->cancelAtPoll > 0 && s->pollCalls_ >= s->faults_->cancelAtPoll) {
                return s->faults_->cancelCode != 0 ? s->faults_->cancelCode : kCancelCode;
            }
            return 0;
        } catch (...) {
            return kHostErrBadArgument;
        }
    }

    // The session of a job the effect runs on one of its pool's threads.
    static Session* ForJob(HxEffectRef effect) {
        // Asks the pool which session the running job belongs to, instead of using tCurrent as
        // ForEffect does.
        Session* s = ThreadPool::JobSession();
        if (s == nullptr || effect != s->effectRef()) return nullptr;
        return s;
    }

    // Works on the render's own thread and inside jobs. The pixel is cleared before the other
    // checks, so apart from a null pixel every refusal leaves it transparent.
    static HxErr SampleLayerPixel(HxEffectRef effect, HxFixed x, HxFixed y, const HxSampleRequest* request,
                                  HxPixel* pixel) {
        try {
            if (pixel == nullptr) return kHostErrBadArgument;
            *pixel = HxPixel{0, 0, 0, 0};
            // On a pool thread the render only reads the session's layer.
            Session* s = ForEffect(effect);
            if (s != nullptr) {
                // Calls from jobs are not counted here, which keeps several threads from writing
                // the same counter.
                ++s->counts_->sampleLayerPixel;
            } else if ((s = ForJob(effect)) == nullptr) {
                return kHostErrBadArgument;
            }
            if (s->renderLayer_ == nullptr) return kHostErrNotNow;
            if (request == nullptr || !IsRenderLayer(*s, request->layer)) {
                return kHostErrBadArgument;
            }
            // A matte stands in for the layer's alpha; the layer is still the
            // one painted on. A layer without pixels is transparent everywhere.
            const RasterView& sampled =
                s->renderObstacle_.data != nullptr ? s->renderObstacle_ : s->renderLayer_->u.layer.image;
            if (sampled.data != nullptr) *pixel = SampleBilinear(sampled, x, y);
            return 0;
        } catch (...) {
            return kHostErrBadArgument;
        }
    }

    static double HostSqrt(double value) {
        try {
            if (Session* s = tCurrent) ++s->counts_->hostSqrt;
            // A negative value gives NaN and no error, as std::sqrt does.
            return std::sqrt(value);
        } catch (...) {
            return std::sqrt(value);
        }
    }

    static void PrintMessage(char* buffer, const char* format, int32_t argCount, const int64_t* args) {
        try {
            if (Session* s = tCurrent) ++s->counts_->printMessage;
            FormatMessage(buffer, format, argCount, args);
        } catch (...) {
            // Formatting builds strings and may run out of memory. The effect then finds an empty
            // text instead of an unfinished one.
            if (buffer != nullptr) buffer[0] = '\0';
        }
    }

    static void CopyMessage(char* destination, size_t destinationSize, const char* text) {
        try {
            if (Session* s = tCurrent) ++s->counts_->copyMessage;
            CopyBounded(destination, destinationSize, text);
        } catch (...) {}
    }

    // The version must match exactly; a newer or older one is not answered with this suite.
    static bool IsParamUtils(const char* name, int32_t version) {
        return Terminated(name, 256) && std::strcmp(name, HX_PARAM_UTILS_SUITE) == 0 &&
               version == HX_PARAM_UTILS_SUITE_VERSION;
    }

    static bool IsThreads(const char* name, int32_t version) {
        return Terminated(name, 256) && std::strcmp(name, HX_THREADS_SUITE) == 0 &&
               version == HX_THREADS_SUITE_VERSION;
    }

    // Defined further down, because they hand out the suite tables, which in turn need the address
    // of functions in this struct.
    static HxErr AcquireSuite(const char* name, int32_t version, const void** suite);
    static HxErr ReleaseSuite(const char* name, int32_t version);

    // How many threads RunJobs can use now. Outside a render, or for a reference that does not
    // match, the answer is 1. A lender takes precedence over the pool, and its answer is held
    // between 1 and 256, so 0 becomes 1.
    static int32_t ThreadCount(HxEffectRef effect) {
        Session* s = ForEffect(effect);
        if (s == nullptr || s->command_ != CmdRender) return 1;
        if (s->lender_ != nullptr) return std::clamp(s->lender_->Threads(), 1, kMaxLentThreads);
        if (s->pool_ == nullptr) return 1;
        return s->threadsPerRender_;
    }

    // One job of the effect on a lent thread, answered as a job of its session.
    struct LentJob {
        Session* session;
        HxJobFn job;
        void* context;
        // Matches the signature a lender expects and unpacks the real job. It goes through
        // RunAsJob so that the session is known while the job runs.
        static void Call(void* lent, int32_t index) {
            const LentJob& j = *static_cast<const LentJob*>(lent);
            ThreadPool::RunAsJob(j.session, j.job, j.context, index);
        }
    };

    // Only from the render's own thread, during the render: jobs may not
    // ask for more jobs.
    static HxErr RunJobs(HxEffectRef effect, HxJobFn job, void* context, int32_t count) {
        try {
            Session* s = ForEffect(effect);
            // A count of 0 is valid and is passed on; a negative one is refused.
            if (s == nullptr || job == nullptr || count < 0) return kHostErrBadArgument;
            if (s->command_ != CmdRender) return kHostErrNotNow;
            // Same precedence as in ThreadCount, so the count the effect was told belongs to the
            // threads that run its jobs.
            if (s->lender_ != nullptr) {
                // Lives on this stack frame, so the lender must have finished all jobs when Run
                // returns.
                LentJob lent{s, job, context};
                return s->lender_->Run(count, &LentJob::Call, &lent) ? 0 : kHostErrNotNow;
            }
            if (s->pool_ == nullptr) return kHostErrNotNow;
            s->pool_->Run(s->threadsPerRender_, job, context, count, s);
            return 0;
        } catch (...) {
            return kHostErrOutOfMemory;  // before any job ran: the pool takes no memory once started
        }
    }

    // Records what the effect wants shown, without touching declarations_. It is not tied to a
    // particular command.
    static HxErr UpdateParamUI(HxEffectRef effect, int32_t index, const HxParamDef* def) {
        try {
            Session* s = ForEffect(effect);
            if (s == nullptr) return kHostErrBadArgument;
            ++s->counts_->updateParamUI;
            // Index 0 is refused here, so the parameters that can be updated run from 1 to
            // kParamCount - 1.
            if (def == nullptr || index < 1 || index >= kParamCount) return kHostErrBadArgument;
            if (std::memchr(def->name, '\0', HX_PARAM_NAME_SIZE) == nullptr) {
                return kHostErrBadArgument;
            }
            // Sized at the first update, which makes the index below valid for every parameter.
            if (s->displayed_.size() < size_t(kParamCount)) s->displayed_.resize(kParamCount);
            DisplayedParam& shown = s->displayed_[static_cast<size_t>(index)];
            // A later update replaces the name and flags of an earlier one; updates keeps the
            // number of calls.
            shown.name = def->name;
            shown.uiFlags = def->uiFlags;
            ++shown.updates;
            return 0;
        } catch (const std::bad_alloc&) {
            return kHostErrOutOfMemory;
        } catch (...) {
            return kHostErrBadArgument;
        }
    }
};

namespace {
// The effect receives pointers to these two tables, so they have static lifetime.
const HxParamUtilsSuite3 kParamUtilsSuite = {&Session::Services::UpdateParamUI};
const HxThreadsSuite1 kThreadsSuite = {&Session::Services::ThreadCount, &Session::Services::RunJobs};
}  // namespace

// Looks up a suite by name and version. The configured faults come first: an error code leaves the
// caller's pointer untouched, while suiteYieldsNoTable reports success with a null table and does
// not count as a suite held.
HxErr Session::Services::AcquireSuite(const char* name, int32_t version, const void** suite) {
    try {
        Session* s = tCurrent;
        if (s != nullptr) ++s->counts_->acquireSuite;
        if (suite == nullptr) return kHostErrBadArgument;
        if (s != nullptr && s->faults_->acquireSuiteCode != 0) return s->faults_->acquireSuiteCode;
        if (s != nullptr && s->faults_->suiteYieldsNoTable) {
            *suite = nullptr;
            return 0;
        }
        // The threads suite only for a render of a session that has threads to lend.
        if (IsThreads(name, version) && s != nullptr && s->command_ == CmdRender &&
            (s->lender_ != nullptr || (s->pool_ != nullptr && s->threadsPerRender_ > 1))) {
            *suite = &kThreadsSuite;
            // One counter serves both suites; ReleaseSuite takes it down again.
            ++s->suitesHeld_;
            return 0;
        }
        // A request for the threads suite that was not met above also ends here, and is answered
        // like an unknown name.
        if (!IsParamUtils(name, version)) {
            *suite = nullptr;
            return kHostErrUnknownSuite;
        }
        *suite = &kParamUtilsSuite;
        if (s != nullptr) ++s->suitesHeld_;
        return 0;
    } catch (...) {
        return kHostErrBadArgument;
    }
}

// Releases are matched to acquisitions by number only, not by suite. One release too many is
// refused, which keeps suitesHeld_ from going below zero. Without a current session a known suite
// is accepted and nothing is counted.
HxErr Session::Services::ReleaseSuite(const char* name, int32_t version) {
    try {
        Session* s = tCurrent;
        if (s != nullptr) ++s->counts_->releaseSuite;
        if (!IsParamUtils(name, version) && !IsThreads(name, version)) return kHostErrUnknownSuite;
        if (s != nullptr) {
            if (s->suitesHeld_ <= 0) return kHostErrBadArgument;
            --s->suitesHeld_;
        }
        return 0;
    } catch (...) {
        return kHostErrBadArgument;
    }
}

// The entries are matched to the fields by position, so their order must follow the declaration of
// HxUtilityCallbacks. The table is built once, at the first call, and all callers share it.
const HxUtilityCallbacks& UtilityCallbacks() {
    static const HxUtilityCallbacks callbacks = {
        &Session::Services::OpenStringTable,  &Session::Services::GetString,
        &Session::Services::CloseStringTable, &Session::Services::NewHandle,
        &Session::Services::DisposeHandle,    &Session::Services::AddParam,
        &Session::Services::CopyImage,        &Session::Services::FillImage,
        &Session::Services::PollAbort,        &Session::Services::SampleLayerPixel,
        &Session::Services::HostSqrt,         &Session::Services::PrintMessage,
        &Session::Services::CopyMessage,
    };
    return callbacks;
}

// Shared and built once as well. Through this pair the effect reaches the suites that are not in
// the callback table.
const HxSuiteBroker& SuiteBroker() {
    static const HxSuiteBroker broker = {&Session::Services::AcquireSuite, &Session::Services::ReleaseSuite};
    return broker;
}

}  // namespace skyfork::standalone

/*
 * Fills the plug-in's callback tables with static functions that log each call and answer as the
 * host's switches tell them. The callbacks find their host through a thread-local pointer, which
 * the constructor and Send set. A test constructs the host, sets the switches, calls Send and then
 * reads the records. Callbacks must therefore arrive on the thread that called Send.
 */
#include "support/recording_host.h"

#include <cstring>

#include "support/plugin_fixture.h"

namespace skyfork::test {
namespace {
thread_local RecordingHost* tHost = nullptr;
}

// A handle is the address of master, which in turn points at bytes. Each block is allocated
// separately, so handles stay valid while blocks_ grows.
struct RecordingHost::Block {
    void* master = nullptr;
    unsigned char bytes[64] = {};
};

struct RecordingServices {
    static RecordingHost& H() { return *tHost; }

    static HxErr OpenStringTable(void** slot, int32_t code) {
        RecordingHost& h = H();
        h.calls.push_back("OpenStringTable");
        h.openCode = code;
        // The slot arrives holding the descriptor and leaves holding the table handle, so it has
        // to be read before it is overwritten.
        h.descriptor = static_cast<const StringTableDescriptor*>(*slot);
        if (h.openResult != 0) {
            if (h.openFillsSlot) *slot = &h.tableToken;
            // Runs after the fill, so null wins when both switches are set.
            if (h.openEmptiesSlot) *slot = nullptr;
            return h.openResult;
        }
        if (!h.descriptorIsTable) *slot = &h.tableToken;
        return 0;
    }

    static const char* GetString(void* table, int32_t index, int32_t r1, int32_t r2) {
        RecordingHost& h = H();
        h.calls.push_back("GetString " + std::to_string(index));
        h.stringTables.push_back(table);
        h.stringReserved.push_back(r1 | r2);
        // The last entry is never served: with a count of 5, indices 0 to 3 get text and 4 gets
        // null.
        if (h.stringsMissing || h.descriptor == nullptr || index < 0 ||
            static_cast<uint64_t>(index) + 1 >= h.descriptor->count)
            return nullptr;
        const char* text = h.descriptor->entries[index].text;
        // Answers the part after the first equals sign, so "A=B=C" gives "B=C"; an entry without
        // one is returned whole.
        const char* equals = std::strchr(text, '=');
        return equals != nullptr ? equals + 1 : text;
    }

    static void CloseStringTable(void** slot) {
        H().calls.push_back("CloseStringTable");
        H().closedSlots.push_back(*slot);
    }

    static HxHandle NewHandle(uint64_t size) {
        RecordingHost& h = H();
        h.calls.push_back("NewHandle");
        h.handleSizes.push_back(size);
        // Requests above the 64 bytes of a block are refused too. The size is already recorded by
        // then, but liveHandles is not raised.
        if (h.handleFails || size > sizeof(RecordingHost::Block::bytes)) return nullptr;
        h.blocks_.push_back(std::make_unique<RecordingHost::Block>());
        RecordingHost::Block& block = *h.blocks_.back();
        // Even without a block the handle itself is valid and counts as live, so it still has to
        // be disposed of.
        block.master = h.handleWithoutBlock ? nullptr : block.bytes;
        ++h.liveHandles;
        return &block.master;
    }

    static void DisposeHandle(HxHandle handle) {
        RecordingHost& h = H();
        h.calls.push_back("DisposeHandle");
        h.disposed.push_back(handle);
        // Nothing is freed here; the blocks live as long as the host. The count returns to zero
        // when creations and disposals balance, and a second disposal of one handle drives it too
        // low.
        --h.liveHandles;
    }

    static HxErr AddParam(HxEffectRef, int32_t index, const HxParamDef* def) {
        RecordingHost& h = H();
        h.calls.push_back("AddParam " + std::to_string(def->id));
        h.added.push_back(*def);
        h.addIndices.push_back(index);
        // The definition is recorded before the refusal, so with refuseAt at 3, added holds three
        // entries when the error is returned.
        if (h.refuseAt > 0 && static_cast<int>(h.added.size()) == h.refuseAt) return h.refuseCode;
        return 0;
    }

    static void PrintMessage(char* buffer, const char* format, int32_t argCount, const int64_t* args) {
        RecordingHost& h = H();
        h.calls.push_back("PrintMessage");
        h.printFormats.emplace_back(format);
        // Null args record an empty list whatever argCount says.
        h.printArgs.emplace_back(args, args + (args != nullptr ? argCount : 0));
        // The format is copied without filling in its arguments. strncpy leaves no terminator when
        // the text fills the space, hence the explicit one.
        std::strncpy(buffer, format, HX_MESSAGE_SIZE - 1);
        buffer[HX_MESSAGE_SIZE - 1] = '\0';
    }

    static void CopyMessage(char* destination, size_t size, const char* text) {
        H().calls.push_back("CopyMessage");
        // Without this, size - 1 would wrap round to a huge length.
        if (size == 0) return;
        std::strncpy(destination, text, size - 1);
        destination[size - 1] = '\0';
    }

    // With brokerYieldsTable off this still reports success but hands out null, so the effect has
    // to check the pointer as well as the code.
    static HxErr AcquireSuite(const char* name, int32_t version, const void** suite) {
        RecordingHost& h = H();
        h.calls.push_back(std::string("AcquireSuite ") + name + " " + std::to_string(version));
        *suite = h.brokerYieldsTable ? &h.suite : nullptr;
        return 0;
    }

    static HxErr ReleaseSuite(const char* name, int32_t version) {
        H().calls.push_back(std::string("ReleaseSuite ") + name + " " + std::to_string(version));
        return 0;
    }

    static HxErr UpdateParamUI(HxEffectRef, int32_t index, const HxParamDef* def) {
        RecordingHost& h = H();
        h.calls.push_back("UpdateParamUI " + std::to_string(index));
        h.updates.push_back(*def);
        h.updateIndices.push_back(index);
        return 0;
    }
};

RecordingHost::RecordingHost() {
    tHost = this;
    utils.openStringTable = &RecordingServices::OpenStringTable;
    utils.getString = &RecordingServices::GetString;
    utils.closeStringTable = &RecordingServices::CloseStringTable;
    utils.newHandle = &RecordingServices::NewHandle;
    utils.disposeHandle = &RecordingServices::DisposeHandle;
    utils.addParam = &RecordingServices::AddParam;
    utils.printMessage = &RecordingServices::PrintMessage;
    utils.copyMessage = &RecordingServices::CopyMessage;
    broker.acquireSuite = &RecordingServices::AcquireSuite;
    broker.releaseSuite = &RecordingServices::ReleaseSuite;
    suite.updateParamUI = &RecordingServices::UpdateParamUI;
    in.utils = &utils;
    in.suites = &broker;
    // Just a non-null token; the callbacks here ignore it.
    in.effect = reinterpret_cast<HxEffectRef>(this);
    in.downsampleX = {1, 1};
    in.downsampleY = {1, 1};
}

RecordingHost::~RecordingHost() {
    // A host constructed later on this thread may have taken over the pointer, and must keep it.
    if (tHost == this) tHost = nullptr;
}

HxErr RecordingHost::Send(int32_t command, HxParamList params, RasterView* output) {
    // Makes this host current again, whichever host or thread used the pointer before.
    tHost = this;
    return TestPlugin().filterMain()(command, &in, &out, params, output, nullptr);
}

}  // namespace skyfork::test

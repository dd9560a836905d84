/* A host for the Skyfork effect in plain C, on nothing but skyfork/host_api.h.
 *
 * It loads the plug-in, registers its effect, sets it up, has it declare its
 * parameters, renders one frame of the declared defaults onto a transparent
 * layer and writes that frame as straight RGBA bytes, top row first: the
 * bytes "skyfork render --size WxH --codec raw --out -" writes for the same
 * size. Every service is the plainest that the effect's contract allows; no
 * suite broker is offered, so the effect renders on this thread alone.
 *
 *   cc $(pkg-config --cflags skyfork) minimal_host.c -o minimal_host -ldl -lm
 *   ./minimal_host "$(pkg-config --variable=plugin skyfork)" 640 360 frame.rgba
 *
 * Exit status: 0 done, 1 the plug-in failed, 2 bad arguments.
 */
#define _POSIX_C_SOURCE 200809L /* dlopen, strnlen */

#include <dlfcn.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "skyfork/host_api.h"

#define MAX_SIDE 16384        /* the largest layer side this host renders */
#define MAX_PARAMS 64         /* parameters one effect may declare, layer included */
#define MAX_HANDLE (1u << 30) /* the largest memory block it hands out */
#define MAX_NAME 256          /* registration texts it keeps */

/* Refusals of this host's services: any non-zero code that the effect then
 * passes back to the command's caller. */
enum { ErrBadArgument = -1, ErrNotNow = -2, ErrFull = -3 };

/* What the effect's reference points at: the state of one effect instance. */
struct HxEffect {
    int32_t command; /* the command being answered */
    HxParamDef params[MAX_PARAMS];
    int32_t paramCount; /* the layer (index 0) and the declared parameters */
    const HxParamDef* layer;
    RasterView* output;
};

/* ---- Services ----------------------------------------------------------- */

/* The table handle is the effect's own descriptor: its texts are static. */
static HxErr OpenStringTable(void** slot, int32_t code) {
    (void)code;
    if (slot == NULL || *slot == NULL) return ErrBadArgument;
    const StringTableDescriptor* table = *slot;
    if (table->count < 1 || table->entries == NULL) return ErrBadArgument;
    return 0;
}

/* The default text after the key's "=": this host translates nothing. */
static const char* GetString(void* handle, int32_t index, int32_t reserved1, int32_t reserved2) {
    (void)reserved1;
    (void)reserved2;
    const StringTableDescriptor* table = handle;
    if (table == NULL || index < 0 || (uint64_t)index >= table->count - 1) return "";
    const char* text = table->entries[index].text;
    const char* equals = text != NULL ? strchr(text, '=') : NULL;
    return equals != NULL ? equals + 1 : "";
}

static void CloseStringTable(void** slot) {
    if (slot != NULL) *slot = NULL;
}

static HxHandle NewHandle(uint64_t size) {
    if (size > MAX_HANDLE) return NULL;
    void** handle = malloc(sizeof *handle);
    if (handle == NULL) return NULL;
    *handle = calloc(1, size > 0 ? (size_t)size : 1);
    if (*handle == NULL) {
        free(handle);
        return NULL;
    }
    return handle;
}

static void DisposeHandle(HxHandle handle) {
    if (handle == NULL) return;
    free(*handle);
    free(handle);
}

static HxErr AddParam(HxEffectRef effect, int32_t index, const HxParamDef* def) {
    if (effect == NULL || def == NULL) return ErrBadArgument;
    if (effect->command != CmdParamsSetup) return ErrNotNow;
    const int32_t next = effect->paramCount;
    if (next >= MAX_PARAMS) return ErrFull;
    if ((index != -1 && index != next) || def->id != next) return ErrBadArgument;
    if (memchr(def->name, '\0', sizeof def->name) == NULL) return ErrBadArgument;
    /* Popup items and checkbox labels stay the effect's, valid while it is set up. */
    effect->params[next] = *def;
    effect->paramCount = next + 1;
    return 0;
}

/* An area inside image, or the whole image for null. */
static int Resolve(const HxRect* area, const RasterView* image, HxRect* resolved) {
    HxRect whole = {0, 0, image->width, image->height};
    if (area == NULL) {
        *resolved = whole;
        return 1;
    }
    if (area->left < 0 || area->top < 0 || area->left > area->right || area->top > area->bottom ||
        area->right > image->width || area->bottom > image->height) {
        return 0;
    }
    *resolved = *area;
    return 1;
}

static uint8_t* PixelAt(const RasterView* image, int32_t x, int32_t y) {
    return image->data + (int64_t)y * image->rowBytes + (int64_t)x * 4;
}

static HxErr CopyImage(HxEffectRef effect, const HxParamDef* source, RasterView* destination,
                       const HxRect* sourceArea, const HxRect* destinationArea) {
    if (effect == NULL || effect->command != CmdRender) return ErrNotNow;
    if (source != effect->layer || destination != effect->output) return ErrBadArgument;
    const RasterView* from = &source->u.layer.image;
    HxRect a, b;
    if (!Resolve(sourceArea, from, &a) || !Resolve(destinationArea, destination, &b)) return ErrBadArgument;
    if (a.right - a.left != b.right - b.left || a.bottom - a.top != b.bottom - b.top) return ErrBadArgument;
    for (int32_t y = 0; y < a.bottom - a.top; ++y) {
        memmove(PixelAt(destination, b.left, b.top + y), PixelAt(from, a.left, a.top + y),
                (size_t)(a.right - a.left) * 4);
    }
    return 0;
}

static HxErr FillImage(HxEffectRef effect, const HxPixel* color, const HxRect* area,
                       RasterView* destination) {
    if (effect == NULL || effect->command != CmdRender) return ErrNotNow;
    if (destination != effect->output) return ErrBadArgument;
    HxRect r;
    if (!Resolve(area, destination, &r)) return ErrBadArgument;
    const HxPixel fill = color != NULL ? *color : (HxPixel){0, 0, 0, 0};
    const uint8_t bytes[4] = {fill.alpha, fill.red, fill.green, fill.blue};
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x)
            memcpy(PixelAt(destination, x, y), bytes, 4);
    }
    return 0;
}

static HxErr PollAbort(HxEffectRef effect) {
    (void)effect;
    return 0; /* nobody here ever cancels */
}

/* One channel of four neighbours, weighted by the 16.16 fractions. */
static uint8_t Bilinear(uint64_t p00, uint64_t p10, uint64_t p01, uint64_t p11, uint64_t fx, uint64_t fy) {
    const uint64_t one = 65536;
    const uint64_t sum = p00 * (one - fx) * (one - fy) + p10 * fx * (one - fy) + p01 * (one - fx) * fy +
                         p11 * fx * fy + ((uint64_t)1 << 31);
    return (uint8_t)(sum >> 32);
}

/* The layer's pixel at a 16.16 position, bilinear between the four pixels
 * around it; outside the layer every pixel is transparent black. */
static HxErr SampleLayerPixel(HxEffectRef effect, HxFixed x, HxFixed y, const HxSampleRequest* request,
                              HxPixel* pixel) {
    if (pixel == NULL) return ErrBadArgument;
    memset(pixel, 0, sizeof *pixel);
    if (effect == NULL || effect->command != CmdRender) return ErrNotNow;
    if (request == NULL || request->layer != effect->layer) return ErrBadArgument;
    const RasterView* layer = &effect->layer->u.layer.image;
    const int64_t ix = (int64_t)x >> 16, iy = (int64_t)y >> 16;
    const uint64_t fx = (uint32_t)x & 0xFFFFu, fy = (uint32_t)y & 0xFFFFu;
    uint8_t around[4][4] = {{0}};
    for (int i = 0; i < 4; ++i) {
        const int64_t px = ix + (i & 1), py = iy + (i >> 1);
        if (px >= 0 && py >= 0 && px < layer->width && py < layer->height)
            memcpy(around[i], PixelAt(layer, (int32_t)px, (int32_t)py), 4);
    }
    uint8_t channel[4]; /* alpha, red, green, blue, in the layer's byte order */
    for (int c = 0; c < 4; ++c)
        channel[c] = Bilinear(around[0][c], around[1][c], around[2][c], around[3][c], fx, fy);
    pixel->alpha = channel[0];
    pixel->red = channel[1];
    pixel->green = channel[2];
    pixel->blue = channel[3];
    return 0;
}

static double HostSqrt(double value) {
    return sqrt(value);
}

static void CopyMessage(char* destination, size_t destinationSize, const char* text) {
    if (destination == NULL || destinationSize == 0) return;
    size_t n = text != NULL ? strnlen(text, destinationSize - 1) : 0;
    if (n > 0) memcpy(destination, text, n);
    destination[n] = '\0';
}

/* format with each %ld or %d replaced by the next argument, "%%" by "%". */
static void PrintMessage(char* buffer, const char* format, int32_t argCount, const int64_t* args) {
    if (buffer == NULL) return;
    size_t used = 0;
    int32_t next = 0;
    const size_t room = HX_MESSAGE_SIZE - 1;
    for (const char* f = format != NULL ? format : ""; *f != '\0' && used < room; ++f) {
        size_t skip = 0;
        if (f[0] == '%' && f[1] == 'd') skip = 1;
        if (f[0] == '%' && f[1] == 'l' && f[2] == 'd') skip = 2;
        if (skip > 0 && next < argCount && args != NULL) {
            char number[24];
            const int length = snprintf(number, sizeof number, "%lld", (long long)args[next++]);
            for (int i = 0; i < length && used < room; ++i)
                buffer[used++] = number[i];
            f += skip;
            continue;
        }
        if (f[0] == '%' && f[1] == '%') ++f;
        buffer[used++] = *f;
    }
    buffer[used] = '\0';
}

static const HxUtilityCallbacks kServices = {
    OpenStringTable, GetString, CloseStringTable, NewHandle, DisposeHandle, AddParam,    CopyImage,
    FillImage,       PollAbort, SampleLayerPixel, HostSqrt,  PrintMessage,  CopyMessage,
};

/* ---- Registration ------------------------------------------------------- */

struct Registration {
    int effects;
    char name[MAX_NAME];
    char entryPoint[MAX_NAME];
};

static HxErr RegisterEffect(void* hostData, const char* name, const char* matchName, const char* category,
                            const char* entryPoint, int32_t kindCode, int32_t number1, int32_t number2,
                            int32_t reserved) {
    (void)matchName;
    (void)category;
    (void)kindCode;
    (void)number1;
    (void)number2;
    (void)reserved;
    struct Registration* r = hostData;
    ++r->effects;
    CopyMessage(r->name, sizeof r->name, name);
    CopyMessage(r->entryPoint, sizeof r->entryPoint, entryPoint);
    return 0;
}

/* ---- The frame ---------------------------------------------------------- */

/* 16.16 word of a point declared as percentages (16.16) of the layer size. */
static HxFixed PointFromPercent(HxFixed percent, int32_t size) {
    const double pixels = (double)percent / 65536.0 * (double)size / 100.0;
    return (HxFixed)llround(pixels * 65536.0);
}

/* Every declared parameter at its default, as the render's values. */
static void SetDefaults(struct HxEffect* effect, int32_t width, int32_t height) {
    for (int32_t i = 1; i < effect->paramCount; ++i) {
        HxParamValue* v = &effect->params[i].u;
        switch (effect->params[i].kind) {
            case HxParamIntSlider:
                v->intSlider.value = v->intSlider.dflt;
                break;
            case HxParamFixedSlider:
                v->fixedSlider.value = v->fixedSlider.dflt;
                break;
            case HxParamCheckbox:
                v->checkbox.value = v->checkbox.dflt;
                break;
            case HxParamColor:
                v->color.value = v->color.dflt;
                break;
            case HxParamPoint:
                v->point.x = PointFromPercent(v->point.xDefault, width);
                v->point.y = PointFromPercent(v->point.yDefault, height);
                break;
            case HxParamPopup:
                v->popup.value = v->popup.dflt;
                break;
            default:
                break;
        }
    }
}

struct Host {
    HxFilterMainFn filterMain;
    struct HxEffect effect;
    HxInData in;
    HxOutData out;
};

/* Sends one command; on failure says what the effect reported. */
static int Send(struct Host* host, int32_t command, RasterView* output) {
    HxParamDef* list[MAX_PARAMS];
    for (int32_t i = 0; i < MAX_PARAMS; ++i)
        list[i] = &host->effect.params[i];
    HxHandle globals = host->out.globalData;
    memset(&host->out, 0, sizeof host->out);
    host->out.globalData = globals;
    host->in.globalData = globals;
    host->effect.command = command;
    const HxErr result = host->filterMain(command, &host->in, &host->out, list, output, NULL);
    host->effect.command = -1;
    if (result != 0) {
        const int shown =
            (host->out.flags & HxOutFlagDisplayErrorMessage) != 0 && host->out.message[0] != '\0';
        fprintf(stderr, "minimal_host: command %d failed with code %d%s%.*s\n", (int)command, (int)result,
                shown ? ": " : "", shown ? HX_MESSAGE_SIZE : 0, host->out.message);
        return 0;
    }
    return 1;
}

static int ParseSide(const char* text, int32_t* side) {
    char* end = NULL;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > MAX_SIDE) return 0;
    *side = (int32_t)value;
    return 1;
}

static int WriteRgba(const RasterView* frame, const char* path) {
    FILE* file = strcmp(path, "-") == 0 ? stdout : fopen(path, "wb");
    if (file == NULL) {
        fprintf(stderr, "minimal_host: cannot write %s: %s\n", path, strerror(errno));
        return 0;
    }
    int ok = 1;
    uint8_t* row = malloc((size_t)frame->width * 4);
    for (int32_t y = 0; ok && row != NULL && y < frame->height; ++y) {
        for (int32_t x = 0; x < frame->width; ++x) {
            const uint8_t* argb = PixelAt(frame, x, y);
            uint8_t* rgba = row + (size_t)x * 4;
            rgba[0] = argb[1];
            rgba[1] = argb[2];
            rgba[2] = argb[3];
            rgba[3] = argb[0];
        }
        ok = fwrite(row, 4, (size_t)frame->width, file) == (size_t)frame->width;
    }
    free(row);
    if (fflush(file) != 0 || row == NULL) ok = 0;
    if (file != stdout && fclose(file) != 0) ok = 0;
    if (!ok) fprintf(stderr, "minimal_host: writing %s failed\n", path);
    return ok;
}

static int Render(struct Host* host, int32_t width, int32_t height, const char* path) {
    const size_t bytes = (size_t)width * (size_t)height * 4;
    uint8_t* layerPixels = calloc(1, bytes); /* transparent */
    uint8_t* outputPixels = calloc(1, bytes);
    if (layerPixels == NULL || outputPixels == NULL) {
        fprintf(stderr, "minimal_host: no memory for a %dx%d frame\n", (int)width, (int)height);
        free(layerPixels);
        free(outputPixels);
        return 0;
    }
    HxParamDef* layer = &host->effect.params[0];
    memset(layer, 0, sizeof *layer);
    layer->kind = HxParamLayer;
    layer->u.layer.image = (RasterView){width, height, width * 4, layerPixels};
    RasterView output = {width, height, width * 4, outputPixels};
    SetDefaults(&host->effect, width, height);
    host->in.width = width;
    host->in.height = height;
    host->effect.layer = layer;
    host->effect.output = &output;
    int ok = Send(host, CmdRender, &output) && WriteRgba(&output, path);
    host->effect.layer = NULL;
    host->effect.output = NULL;
    memset(layer, 0, sizeof *layer);
    free(layerPixels);
    free(outputPixels);
    return ok;
}

/* Registers the library's effect, then sets it up, renders and tears it down. */
static int Run(void* library, const char* libraryPath, int32_t width, int32_t height, const char* path) {
    struct Registration registration = {0, "", ""};
    /* POSIX's way to a function from dlsym, which ISO C lacks. */
    HxPluginDataEntryFn entry = NULL;
    *(void**)&entry = dlsym(library, HX_PLUGIN_DATA_ENTRY_SYMBOL);
    if (entry == NULL || entry(&registration, RegisterEffect) != 0 || registration.effects != 1) {
        fprintf(stderr, "minimal_host: %s registered no single effect\n", libraryPath);
        return 0;
    }
    static struct Host host; /* its parameter array is large for a stack */
    *(void**)&host.filterMain = dlsym(library, registration.entryPoint);
    if (host.filterMain == NULL) {
        fprintf(stderr, "minimal_host: %s has no entry point \"%s\"\n", libraryPath, registration.entryPoint);
        return 0;
    }
    host.in.utils = &kServices;
    host.in.suites = NULL;
    host.in.effect = &host.effect;
    host.in.downsampleX = (HxRational){1, 1};
    host.in.downsampleY = (HxRational){1, 1};
    host.effect.command = -1;
    host.effect.paramCount = 1; /* the input layer */
    if (!Send(&host, CmdGlobalSetup, NULL)) return 0;
    int ok = Send(&host, CmdParamsSetup, NULL) && Render(&host, width, height, path);
    if (!Send(&host, CmdGlobalTeardown, NULL)) ok = 0;
    /* The registered name is a key of the host's string service: "key=text". */
    const char* equals = strchr(registration.name, '=');
    if (ok) {
        fprintf(stderr, "minimal_host: %s rendered a %dx%d frame\n",
                equals != NULL ? equals + 1 : registration.name, (int)width, (int)height);
    }
    return ok;
}

int main(int argc, char** argv) {
    int32_t width = 0, height = 0;
    if (argc != 5 || !ParseSide(argv[2], &width) || !ParseSide(argv[3], &height)) {
        fprintf(stderr,
                "usage: minimal_host PLUGIN WIDTH HEIGHT OUTPUT\n"
                "  renders the effect's defaults at WIDTH x HEIGHT (1 to %d) into OUTPUT\n"
                "  as straight RGBA bytes, top row first (- for standard output)\n",
                MAX_SIDE);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "minimal_host: cannot load the plug-in: %s\n", dlerror());
        return 1;
    }
    const int ok = Run(library, argv[1], width, height, argv[4]);
    dlclose(library);
    return ok ? 0 : 1;
}

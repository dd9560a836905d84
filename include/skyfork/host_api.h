/* The C boundary between the Skyfork effect and any host that drives it.
 *
 * Records and callback tables only: the effect includes this header and calls
 * nothing else of its host; a host includes it to offer the services below.
 * Every record is plain C with fixed-width fields so that it means the same
 * thing to a C++ effect, a C host and a test harness.
 */
#ifndef SKYFORK_HOST_API_H
#define SKYFORK_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every command and host operation answers with one of these; 0 is success. */
typedef int32_t HxErr;

enum {
    HxErrNone = 0,
    HxErrOutOfMemory = 4,
    HxErrSuiteMissing = 516,
    HxErrMissingRecord = 517 /* a command arrived without its input/output record or callbacks */
};

/* Command numbers sent through FilterMain. Every other number is ignored. */
enum HxCommand {
    CmdAbout = 0,
    CmdGlobalSetup = 1,
    CmdGlobalTeardown = 3,
    CmdParamsSetup = 4,
    CmdRender = 11,
    CmdParamChanged = 13,
    CmdUpdateParamsUI = 14
};

/* Values the effect reports in the output record. */
enum {
    HxOutFlagDisplayErrorMessage = 0x100, /* flags: show the message buffer as an error */
    HxOutFlagRefreshUI = 0x20000,         /* flags: redraw the effect's controls */
    HxOutFlag2Bit27 = 0x8000000           /* second flags word, set at global set-up */
};

#define HX_MESSAGE_SIZE 256
#define HX_PARAM_NAME_SIZE 32
#define HX_PARAM_TEXT_SIZE 32

/* Opaque host reference for the effect instance; passed back on every call. */
typedef struct HxEffect* HxEffectRef;

/* A relocatable host memory block: *handle is the block's first byte. */
typedef void** HxHandle;

/* One 8-bit pixel, straight (not premultiplied) alpha, in memory order A R G B. */
typedef struct HxPixel {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} HxPixel;

/* An 8-bit ARGB image. Pixel (x, y) lies at data + y * rowBytes + x * 4. */
typedef struct RasterView {
    int32_t width;
    int32_t height;
    int32_t rowBytes; /* signed distance between rows, in bytes */
    uint8_t* data;    /* first pixel */
} RasterView;

typedef struct HxRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} HxRect;

/* A downsample factor: 1/1 at full resolution, 1/2 at half resolution. */
typedef struct HxRational {
    int32_t num;
    uint32_t den;
} HxRational;

/* ---- Parameter definitions ------------------------------------------------ */

enum HxParamKind {
    HxParamLayer = 0,
    HxParamIntSlider = 1,
    HxParamFixedSlider = 2,
    HxParamCheckbox = 4,
    HxParamColor = 5,
    HxParamPoint = 6,
    HxParamPopup = 7,
    HxParamGroupStart = 13,
    HxParamGroupEnd = 14
};

/* Parameter flags word. */
enum { HxParamFlagGroupOrSupervised = 0x20, HxParamFlagReportChange = 0x40 };

/* UI flags word. */
enum { HxParamUiFlagDisabled = 32 };

/* Fixed slider display flags. */
enum { HxFixedDisplayPercent = 1 };

/* 16.16 fixed point: the real value is the word times 1/65536. */
typedef int32_t HxFixed;

typedef struct HxIntSliderValue {
    int32_t value;
    char valueText[HX_PARAM_TEXT_SIZE];
    char description[HX_PARAM_TEXT_SIZE];
    int32_t validMin;
    int32_t validMax;
    int32_t sliderMin;
    int32_t sliderMax;
    int32_t dflt;
} HxIntSliderValue;

typedef struct HxFixedSliderValue {
    HxFixed value;
    char valueText[HX_PARAM_TEXT_SIZE];
    char description[HX_PARAM_TEXT_SIZE];
    HxFixed validMin;
    HxFixed validMax;
    HxFixed sliderMin;
    HxFixed sliderMax;
    HxFixed dflt;
    int16_t precision;    /* decimals shown */
    int16_t displayFlags; /* HxFixedDisplayPercent */
} HxFixedSliderValue;

typedef struct HxCheckboxValue {
    int32_t value; /* 0 = off */
    uint8_t dflt;
    uint8_t reserved[3];
    const char* label; /* text shown beside the box; owned by the effect's string source */
} HxCheckboxValue;

typedef struct HxColorValue {
    HxPixel value;
    HxPixel dflt;
} HxColorValue;

/* Defaults are declared as percentages of the layer size (16.16); values
 * arrive as positions in the render's pixels (16.16). */
typedef struct HxPointValue {
    HxFixed x;
    HxFixed y;
    uint8_t reserved[3];
    uint8_t restrictToLayer;
    HxFixed xDefault;
    HxFixed yDefault;
} HxPointValue;

typedef struct HxPopupValue {
    int32_t value; /* item number, counted from 1 */
    int16_t itemCount;
    int16_t dflt;
    const char* items; /* one text, items separated by '|' */
} HxPopupValue;

/* Index 0 of the parameter array: the input layer at the render's resolution. */
typedef struct HxLayerValue {
    RasterView image;
} HxLayerValue;

typedef union HxParamValue {
    HxLayerValue layer;
    HxIntSliderValue intSlider;
    HxFixedSliderValue fixedSlider;
    HxCheckboxValue checkbox;
    HxColorValue color;
    HxPointValue point;
    HxPopupValue popup;
} HxParamValue;

typedef struct HxParamDef {
    int32_t id;
    int32_t uiFlags;
    int16_t uiWidth;
    int16_t uiHeight;
    int32_t kind; /* HxParamKind */
    char name[HX_PARAM_NAME_SIZE];
    int32_t flags;
    int32_t reserved;
    HxParamValue u;
} HxParamDef;

/* The parameter array: entry i points at the definition of parameter i. */
typedef HxParamDef** HxParamList;

/* ---- Localized string table ---------------------------------------------- */

typedef struct StringTableEntry {
    const char* text;     /* "key=default"; null in the closing entry */
    uint64_t reserved[3]; /* zero; the closing entry has all bits set in the first two */
} StringTableEntry;

typedef struct StringTableDescriptor {
    const char* identifier;
    uint64_t count; /* entries, closing entry included */
    StringTableEntry* entries;
} StringTableDescriptor;

/* ---- Sampling ------------------------------------------------------------- */

/* Names the layer that SampleLayerPixel reads. Unused members stay zero. */
typedef struct HxSampleRequest {
    const HxParamDef* layer; /* the input layer parameter (index 0) */
    int32_t quality;
    int32_t flags;
    int64_t reserved[2];
} HxSampleRequest;

/* ---- Callback tables ------------------------------------------------------ */

typedef struct HxUtilityCallbacks {
    /* slot holds a StringTableDescriptor* on entry, the table handle after a 0 result */
    HxErr (*openStringTable)(void** slot, int32_t code);
    /* the text to display for an entry: translation or default, never the key */
    const char* (*getString)(void* table, int32_t index, int32_t reserved1, int32_t reserved2);
    void (*closeStringTable)(void** slot);

    HxHandle (*newHandle)(uint64_t size); /* null when out of memory */
    void (*disposeHandle)(HxHandle handle);

    /* index -1 appends after the last parameter */
    HxErr (*addParam)(HxEffectRef effect, int32_t index, const HxParamDef* def);

    /* null areas mean the whole image */
    HxErr (*copyImage)(HxEffectRef effect, const HxParamDef* source, RasterView* destination,
                       const HxRect* sourceArea, const HxRect* destinationArea);
    /* a null colour means transparent */
    HxErr (*fillImage)(HxEffectRef effect, const HxPixel* color, const HxRect* area, RasterView* destination);

    /* non-zero: the user cancelled; return that code */
    HxErr (*pollAbort)(HxEffectRef effect);

    /* x, y in 16.16 on the render's pixel grid */
    HxErr (*sampleLayerPixel)(HxEffectRef effect, HxFixed x, HxFixed y, const HxSampleRequest* request,
                              HxPixel* pixel);

    double (*hostSqrt)(double value);

    /* buffer holds HX_MESSAGE_SIZE bytes; args has argCount integer arguments */
    void (*printMessage)(char* buffer, const char* format, int32_t argCount, const int64_t* args);
    /* copies text into destination, at most destinationSize bytes, always terminated */
    void (*copyMessage)(char* destination, size_t destinationSize, const char* text);
} HxUtilityCallbacks;

/* A suite: a versioned table of functions the host offers by name. */
typedef struct HxSuiteBroker {
    HxErr (*acquireSuite)(const char* name, int32_t version, const void** suite);
    HxErr (*releaseSuite)(const char* name, int32_t version);
} HxSuiteBroker;

#define HX_PARAM_UTILS_SUITE "ZV Param Utils Suite"
#define HX_PARAM_UTILS_SUITE_VERSION 3

typedef struct HxParamUtilsSuite3 {
    /* makes def the definition the host displays for index */
    HxErr (*updateParamUI)(HxEffectRef effect, int32_t index, const HxParamDef* def);
} HxParamUtilsSuite3;

/* In-frame threads: a host that can run work on several threads offers this
 * suite, and the effect then spreads one frame over them with pixels equal,
 * byte for byte, to its single-threaded render. A host without it (no broker,
 * or a broker that yields no table) gets the single-threaded render.
 *
 * Contract, for whoever maps it onto a host's threads (a pool, OpenFX's
 * multithread suite):
 * - The effect acquires the suite during CmdRender, after it has prepared the
 *   output, and releases it before the command returns. It calls the suite
 *   only from the thread that called FilterMain, never from inside a job.
 * - threadCount: how many jobs the host can run at once for this render, the
 *   calling thread included. 1 or less: the effect runs single-threaded.
 * - runJobs: calls job(context, i) exactly once for every i in 0 .. count - 1,
 *   on any of the host's threads (the calling one may take some), in any
 *   order and at the same time, and returns once every call has returned,
 *   with 0. A non-zero result means that no job ran; the effect then runs
 *   them itself, in order, on the calling thread. Jobs return nothing and
 *   never throw.
 * - While jobs run, they may call HostSqrt and SampleLayerPixel of the
 *   utility callbacks (for the render in progress, with its effect
 *   reference): the host answers those from any of its threads. Jobs call
 *   no other callback.
 */
#define HX_THREADS_SUITE "Skyfork Threads Suite"
#define HX_THREADS_SUITE_VERSION 1

typedef void (*HxJobFn)(void* context, int32_t index);

typedef struct HxThreadsSuite1 {
    int32_t (*threadCount)(HxEffectRef effect);
    HxErr (*runJobs)(HxEffectRef effect, HxJobFn job, void* context, int32_t count);
} HxThreadsSuite1;

/* ---- Command records ------------------------------------------------------ */

typedef struct HxInData {
    const HxUtilityCallbacks* utils;
    const HxSuiteBroker* suites; /* may be null */
    HxEffectRef effect;
    HxHandle globalData;
    HxRational downsampleX;
    HxRational downsampleY;
    int32_t width;  /* full-resolution layer width */
    int32_t height; /* full-resolution layer height */
} HxInData;

typedef struct HxOutData {
    uint32_t version;
    uint32_t flags;
    uint32_t flags2;
    HxHandle globalData;
    int32_t paramCount;
    char message[HX_MESSAGE_SIZE];
} HxOutData;

/* ---- Exports -------------------------------------------------------------- */

typedef HxErr (*HxRegisterEffectFn)(void* hostData, const char* name, const char* matchName,
                                    const char* category, const char* entryPoint, int32_t kindCode,
                                    int32_t number1, int32_t number2, int32_t reserved);

/* The kind code offered with every registration: 'eFKT'. */
#define HX_EFFECT_KIND_CODE 0x65464B54

typedef HxErr (*HxFilterMainFn)(int32_t command, HxInData* in, HxOutData* out, HxParamList params,
                                RasterView* output, void* extra);
typedef HxErr (*HxPluginDataEntryFn)(void* hostData, HxRegisterEffectFn registerEffect);

#define HX_FILTER_MAIN_SYMBOL "FilterMain"
#define HX_PLUGIN_DATA_ENTRY_SYMBOL "PluginDataEntryFunction"

#ifdef __cplusplus
}
#endif

#endif

/*
 * The visualizer protocol between a host (the media player, or dararizud-host) and the plug-in.
 *
 * Shared by the plug-in and the host; plain C so that any host can include it.
 *
 * Layouts: the 32-bit layout is the host's wire layout and is asserted byte for byte below
 * (the i686 build compiles these assertions). The 64-bit layout keeps the same field sequence;
 * every pointer, window handle, cookie, callback and reference value is pointer-sized and
 * naturally aligned, and the words the plug-in never touches are kept as 32-bit reserved words.
 * Strings are counted UTF-16: the first unit is the number of characters that follow.
 */
#ifndef DARARIZUD_VISUAL_HOST_PROTOCOL_H
#define DARARIZUD_VISUAL_HOST_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t VisualStatus;   /* see kVisualNoErr and the errors below */
typedef uint32_t VisualCode;    /* four characters, the first in the most significant byte */
typedef uint16_t VisualUniChar; /* UTF-16 code unit */

enum {
    kVisualNoErr = 0,
    kVisualUnimplementedErr = -4, /* message not implemented */
    kVisualParamErr = -50         /* a message that needs its record came without one */
};

/* Messages of the exported entry point. */
enum {
    kPluginInitMessage = 0x696E6974,         /* "init" */
    kPluginCleanupMessage = 0x636C7220,      /* "clr " */
    kPluginIdleMessage = 0x69646C65,         /* "idle" */
    kPluginPrepareToQuitMessage = 0x70727174 /* "prqt" */
};

/* Messages of the registered visualizer handler. */
enum {
    kVisualPluginInitMessage = 0x696E6974,          /* "init" */
    kVisualPluginCleanupMessage = 0x636C7220,       /* "clr " */
    kVisualPluginIdleMessage = 0x6E756C6C,          /* "null" */
    kVisualPluginConfigureMessage = 0x636E6667,     /* "cnfg" */
    kVisualPluginEnableMessage = 0x766F6E20,        /* "von " */
    kVisualPluginDisableMessage = 0x766F6666,       /* "voff" */
    kVisualPluginActivateMessage = 0x56616374,      /* "Vact" */
    kVisualPluginWindowChangedMessage = 0x566D6F76, /* "Vmov" */
    kVisualPluginDeactivateMessage = 0x56646374,    /* "Vdct" */
    kVisualPluginPulseMessage = 0x56706C73,         /* "Vpls" */
    kVisualPluginDrawMessage = 0x56647277,          /* "Vdrw" */
    kVisualPluginFrameChangedMessage = 0x5666726D,  /* "Vfrm" */
    kVisualPluginPlayMessage = 0x56706C79,          /* "Vply" */
    kVisualPluginChangeTrackMessage = 0x4374726B,   /* "Ctrk" */
    kVisualPluginSetPositionMessage = 0x73657470,   /* "setp" */
    kVisualPluginStopMessage = 0x76737470,          /* "vstp" */
    kVisualPluginCoverArtMessage = 0x56617274,      /* "Vart" */
    kVisualPluginDisplayChangedMessage = 0x6463686E /* "dchn" */
};

/* Calls from the plug-in into the host. */
enum {
    kHostRegisterVisualPluginMessage = 0x72656776, /* "regv" */
    kHostRequestCoverArtMessage = 0x72617274       /* "rart" */
};

/* Header versions of the two host calls. */
enum {
    kHostRegisterMajorVersion = 10,
    kHostRegisterMinorVersion = 7,
    kHostCoverArtMajorVersion = 10,
    kHostCoverArtMinorVersion = 9
};

/* Values the plug-in registers with. */
enum {
    kVisualRegistrationOptions = 0x2D,
    kVisualCreatorCode = 0x686F6F6B, /* "hook" */
    kVisualReleaseStage = 0x80,
    kVisualPulseRateHz = 30,
    kVisualFullScreenOption = 0x1
};

typedef struct HostMessageRecord HostMessageRecord;
typedef union VisualPluginMessageInfo VisualPluginMessageInfo;

/* The host's application callback: appProc(appCookie, code, record) -> status. */
typedef VisualStatus (*HostAppProc)(void* appCookie, VisualCode message, HostMessageRecord* record);

/* The visualizer handler the plug-in registers. */
typedef VisualStatus (*VisualPluginProc)(VisualCode message, VisualPluginMessageInfo* record, void* refCon);

/* Record of the entry point's "init". */
typedef struct PluginInitRecord {
    uint32_t reserved0[2];
    void* appCookie;     /* 32-bit offset 8 */
    HostAppProc appProc; /* 32-bit offset 12 */
} PluginInitRecord;

/* Counted UTF-16 string of 512 bytes: count, then at most 255 characters. */
typedef struct VisualCountedString {
    VisualUniChar units[256];
} VisualCountedString;

/* Payload of "regv". */
typedef struct VisualRegistrationRecord {
    VisualCountedString name;     /* 0 */
    uint32_t options;             /* 512 */
    uint32_t creator;             /* 516 */
    uint8_t version[4];           /* 520: major (BCD), minor (BCD), release stage, revision */
    VisualPluginProc handler;     /* 524 */
    void* refCon;                 /* 528 */
    uint32_t timeBetweenDataInMS; /* 532 */
    uint32_t numWaveformChannels; /* 536 */
    uint32_t numSpectrumChannels; /* 540 */
    uint32_t minWidth;            /* 544 */
    uint32_t minHeight;           /* 548 */
    uint32_t maxWidth;            /* 552 */
    uint32_t maxHeight;           /* 556 */
} VisualRegistrationRecord;

/* What the host receives through its callback. */
struct HostMessageRecord {
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t messageInfoSize; /* sizeof(HostMessageRecord) */
    union {
        VisualRegistrationRecord registration;
        uint8_t raw[sizeof(VisualRegistrationRecord)];
    } u;
};

/* Visualizer "init". */
typedef struct VisualInitRecord {
    uint32_t reserved0[3];
    void* appCookie;     /* 12 */
    HostAppProc appProc; /* 16 */
    uint32_t reserved1;
    void* refCon; /* 24, written: 0 */
} VisualInitRecord;

/*
 * "Vact". The window handle is the host's drawing window:
 *   Windows: an HWND.
 *   Linux:   an X11 window id (XID) on the display named by $DISPLAY, cast to a pointer. The plug-in
 *            opens a display connection of its own and draws with EGL on that window.
 * Every option bit but bit 0 belongs to the host and is ignored. A host that draws off screen hands
 * its canvas over with kVisualPluginHeadlessCanvasMessage first (below); that activation then
 * ignores the window handle.
 */
typedef struct VisualActivateRecord {
    void* window;     /* 0 */
    uint32_t options; /* 4, bit 0: full screen */
} VisualActivateRecord;

/*
 * "Dzhc": a message of Dararizud's own hosts, never sent by a media player (a plug-in that does not
 * know it answers kVisualUnimplementedErr). It hands a VisualHeadlessCanvas (below) to the plug-in
 * for the next "Vact" only, which then draws off screen: with no display at all on Linux (EGL
 * surfaceless), into a hidden window of its own on Windows. The host keeps the canvas alive until
 * "Vdct". A null canvas withdraws one handed over before; a "Vact" without a canvas handed over
 * since the last one draws into the window it names. No option bit can mark a canvas: a media
 * player may set any of them.
 */
enum {
    kVisualPluginHeadlessCanvasMessage = 0x447A6863 /* "Dzhc" */
};

typedef struct VisualHeadlessCanvas VisualHeadlessCanvas;

typedef struct VisualHeadlessCanvasRecord {
    VisualHeadlessCanvas* canvas; /* 0 */
} VisualHeadlessCanvasRecord;

/*
 * A canvas without a window, for hosts that render off screen (tests, rendering to video).
 * Every presented frame is handed to frameProc before the next one is drawn: width x height pixels,
 * 4 bytes each in the order R, G, B, A, rows from the bottom up, stride width * 4. The pixels are
 * valid only during the call.
 * With clockProc set, the plug-in's clock reads the host's time (milliseconds, never decreasing)
 * instead of the system's from "Vact" until "Vdct", so that a host can drive time frame by frame.
 * With kVisualHeadlessSettledWorkOption in options, every render pass first waits for the
 * plug-in's worker threads (lyrics, colour histogram) to end, so that their results arrive in the
 * same frame of the host's time however fast the host runs: a render is then the same every time.
 * With kVisualHeadlessLastFrameOption in options (read at every message, so a host may set it
 * after "Vact"), only the last frame of each host message is drawn and handed to frameProc: the
 * pass inside a pulse with audio data does all its work but draws no pixels and hands nothing
 * over, since the pass after it in the same message draws the frame again. For hosts that keep one
 * frame per message (rendering to video). A window always gets only the last frame of a message.
 */
enum {
    kVisualHeadlessSettledWorkOption = 0x1, /* VisualHeadlessCanvas options */
    kVisualHeadlessLastFrameOption = 0x2
};

typedef void (*VisualHeadlessFrameProc)(void* cookie, const uint8_t* pixels, uint32_t width, uint32_t height);
typedef int64_t (*VisualHeadlessClockProc)(void* cookie);

struct VisualHeadlessCanvas {
    uint32_t structSize; /* sizeof(VisualHeadlessCanvas) */
    uint32_t width;      /* pixels; the host changes it and sends "Vfrm" to resize */
    uint32_t height;
    uint32_t options;                  /* kVisualHeadless...Option bits, or 0 */
    VisualHeadlessFrameProc frameProc; /* may be null */
    VisualHeadlessClockProc clockProc; /* may be null: the system's clock */
    void* cookie;                      /* passed to both */
};

/* "Vpls". */
typedef struct VisualPulseRecord {
    void* renderData; /* 0, only null or not matters */
    uint32_t reserved0;
    uint32_t currentPositionInMS; /* 8 */
    uint32_t newPulseRateInHz;    /* 12, written: 30 */
} VisualPulseRecord;

/* Host's track information block. */
typedef struct VisualTrackInfo {
    uint32_t reserved0[2];
    VisualCountedString name; /* 8 */
    VisualCountedString reserved1;
    VisualCountedString artist; /* 1032 */
    VisualCountedString album;  /* 1544 */
    uint32_t reserved2[515];
    uint32_t totalTimeInMS; /* 4116 */
} VisualTrackInfo;

/* Host's stream information block. */
typedef struct VisualStreamInfo {
    uint32_t reserved0;
    VisualCountedString streamTitle;   /* 4 */
    VisualCountedString streamURL;     /* 516 */
    VisualCountedString streamMessage; /* 1028 */
} VisualStreamInfo;

/* "Vply" and "Ctrk". */
typedef struct VisualPlayRecord {
    VisualTrackInfo* trackInfo;   /* 0 */
    VisualStreamInfo* streamInfo; /* 4, may be null */
} VisualPlayRecord;

/* "setp". */
typedef struct VisualSetPositionRecord {
    uint32_t positionInMS; /* 0 */
} VisualSetPositionRecord;

/* "Vart". */
typedef struct VisualCoverArtRecord {
    void* coverArt;          /* 0, may be null */
    uint32_t coverArtSize;   /* 4 */
    uint32_t coverArtFormat; /* 8, passed on uninterpreted */
} VisualCoverArtRecord;

union VisualPluginMessageInfo {
    VisualInitRecord init;
    VisualActivateRecord activate;
    VisualPulseRecord pulse;
    VisualPlayRecord play;
    VisualSetPositionRecord setPosition;
    VisualCoverArtRecord coverArt;
    VisualHeadlessCanvasRecord headlessCanvas;
};

#if defined(_WIN32)
#define DARARIZUD_EXPORT __declspec(dllexport)
#else
#define DARARIZUD_EXPORT __attribute__((visibility("default")))
#endif

/* The plug-in's one export. */
typedef VisualStatus (*PluginMainProc)(VisualCode message, PluginInitRecord* record, void* refCon);
#define DARARIZUD_ENTRY_POINT_NAME "iTunesPluginMain"

/* Layout checks. */
#ifdef __cplusplus
#define VISUAL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VISUAL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

VISUAL_STATIC_ASSERT(sizeof(VisualCountedString) == 512, "counted string");
VISUAL_STATIC_ASSERT(offsetof(VisualTrackInfo, name) == 8, "track name");
VISUAL_STATIC_ASSERT(offsetof(VisualTrackInfo, artist) == 1032, "track artist");
VISUAL_STATIC_ASSERT(offsetof(VisualTrackInfo, album) == 1544, "track album");
VISUAL_STATIC_ASSERT(offsetof(VisualTrackInfo, totalTimeInMS) == 4116, "track total time");
VISUAL_STATIC_ASSERT(offsetof(VisualStreamInfo, streamTitle) == 4, "stream title");
VISUAL_STATIC_ASSERT(offsetof(VisualStreamInfo, streamURL) == 516, "stream address");
VISUAL_STATIC_ASSERT(offsetof(VisualStreamInfo, streamMessage) == 1028, "stream message");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, options) == 512, "options");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, creator) == 516, "creator");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, version) == 520, "version");

#if UINTPTR_MAX == 0xFFFFFFFFu
/* The host's 32-bit layout, byte for byte. */
VISUAL_STATIC_ASSERT(offsetof(PluginInitRecord, appCookie) == 8, "init cookie");
VISUAL_STATIC_ASSERT(offsetof(PluginInitRecord, appProc) == 12, "init callback");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, handler) == 524, "handler");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, refCon) == 528, "handler reference");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, timeBetweenDataInMS) == 532, "time between data");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, numWaveformChannels) == 536, "waveform channels");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, numSpectrumChannels) == 540, "spectrum channels");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, minWidth) == 544, "minimum width");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, minHeight) == 548, "minimum height");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, maxWidth) == 552, "maximum width");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, maxHeight) == 556, "maximum height");
VISUAL_STATIC_ASSERT(sizeof(VisualRegistrationRecord) == 560, "registration record");
VISUAL_STATIC_ASSERT(offsetof(HostMessageRecord, u) == 12, "host record payload");
VISUAL_STATIC_ASSERT(sizeof(HostMessageRecord) == 572, "host record");
VISUAL_STATIC_ASSERT(offsetof(VisualInitRecord, appCookie) == 12, "visual init cookie");
VISUAL_STATIC_ASSERT(offsetof(VisualInitRecord, appProc) == 16, "visual init callback");
VISUAL_STATIC_ASSERT(offsetof(VisualInitRecord, refCon) == 24, "visual init reference");
VISUAL_STATIC_ASSERT(offsetof(VisualActivateRecord, options) == 4, "activate options");
VISUAL_STATIC_ASSERT(sizeof(VisualHeadlessCanvasRecord) == 4, "headless canvas record");
VISUAL_STATIC_ASSERT(sizeof(VisualPluginMessageInfo) == 28, "message record union");
VISUAL_STATIC_ASSERT(offsetof(VisualPulseRecord, currentPositionInMS) == 8, "pulse position");
VISUAL_STATIC_ASSERT(offsetof(VisualPulseRecord, newPulseRateInHz) == 12, "pulse rate");
VISUAL_STATIC_ASSERT(offsetof(VisualPlayRecord, streamInfo) == 4, "stream info pointer");
VISUAL_STATIC_ASSERT(offsetof(VisualCoverArtRecord, coverArtSize) == 4, "cover art size");
VISUAL_STATIC_ASSERT(offsetof(VisualCoverArtRecord, coverArtFormat) == 8, "cover art format");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* The same sequence with 8-byte pointers, naturally aligned. */
VISUAL_STATIC_ASSERT(offsetof(PluginInitRecord, appCookie) == 8, "init cookie");
VISUAL_STATIC_ASSERT(offsetof(PluginInitRecord, appProc) == 16, "init callback");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, handler) == 528, "handler");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, refCon) == 536, "handler reference");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, timeBetweenDataInMS) == 544, "time between data");
VISUAL_STATIC_ASSERT(offsetof(VisualRegistrationRecord, maxHeight) == 568, "maximum height");
VISUAL_STATIC_ASSERT(sizeof(VisualRegistrationRecord) == 576, "registration record");
VISUAL_STATIC_ASSERT(offsetof(HostMessageRecord, u) == 16, "host record payload");
VISUAL_STATIC_ASSERT(sizeof(HostMessageRecord) == 592, "host record");
VISUAL_STATIC_ASSERT(offsetof(VisualInitRecord, appCookie) == 16, "visual init cookie");
VISUAL_STATIC_ASSERT(offsetof(VisualInitRecord, appProc) == 24, "visual init callback");
VISUAL_STATIC_ASSERT(offsetof(VisualInitRecord, refCon) == 40, "visual init reference");
VISUAL_STATIC_ASSERT(offsetof(VisualActivateRecord, options) == 8, "activate options");
VISUAL_STATIC_ASSERT(sizeof(VisualHeadlessCanvasRecord) == 8, "headless canvas record");
VISUAL_STATIC_ASSERT(sizeof(VisualPluginMessageInfo) == 48, "message record union");
VISUAL_STATIC_ASSERT(offsetof(VisualPulseRecord, currentPositionInMS) == 12, "pulse position");
VISUAL_STATIC_ASSERT(offsetof(VisualPulseRecord, newPulseRateInHz) == 16, "pulse rate");
VISUAL_STATIC_ASSERT(offsetof(VisualPlayRecord, streamInfo) == 8, "stream info pointer");
VISUAL_STATIC_ASSERT(offsetof(VisualCoverArtRecord, coverArtSize) == 8, "cover art size");
VISUAL_STATIC_ASSERT(offsetof(VisualCoverArtRecord, coverArtFormat) == 12, "cover art format");
#endif

#ifdef __cplusplus
}
#endif

#endif

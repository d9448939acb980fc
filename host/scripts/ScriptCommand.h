#pragma once

#include "VisualHostProtocol.h"

#include <cstdint>
#include <string>

namespace DararizudHost {

/// One parsed line of a host script. Only the fields of its kind are meaningful.
struct ScriptCommand {
    enum class Kind {
        Canvas,                 // canvas headless|window WxH [settled]: window, width, height, settled
        Resize,                 // resize WxH: width, height
        FullScreen,             // fullscreen
        Init,                   // init
        Activate,               // activate
        Deactivate,             // deactivate
        Cleanup,                // cleanup
        Track,                  // track name= artist= album= total= lyrics=: those fields; totalTimeInMS
        Stream,                 // stream title= url= message=: title, url, message
        NoStream,               // nostream
        Play,                   // play
        Change,                 // change
        Stop,                   // stop
        Position,               // position MS: number
        Pulse,                  // pulse [N]: number
        PulseNoData,            // pulse-nodata [N]: number
        Draw,                   // draw
        FrameChanged,           // frame-changed
        WindowChanged,          // window-changed
        DisplayChanged,         // display-changed
        Idle,                   // idle
        Enable,                 // enable
        Disable,                // disable
        Configure,              // configure
        CoverArt,               // coverart FILE|none [format N]: path (empty for none), number
        Lyrics,                 // lyrics FILE|none: path (empty for none)
        Effect,                 // effect NAME: text (the cover effect the next activation shows)
        ExpectCoverArtRequests, // expect-coverart-requests N: number
        Key,                    // key C: character
        Wait,                   // wait MS: number
        Save,                   // save FILE: path
        ExpectStatus,           // expect-status N: status
        ExpectPixel,            // expect-pixel X Y R G B [tolerance T]: x, y, red, green, blue, number
        Print,                  // print ...: text
        Send                    // send CODE [null]: code, nullRecord
    };

    Kind kind = Kind::Init;
    int line = 0;

    bool window = false;
    bool settled = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t number = 0;
    int32_t status = 0;
    VisualCode code = 0;
    bool nullRecord = false;
    uint32_t character = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    std::string path;
    std::string text;

    std::string name;
    std::string artist;
    std::string album;
    uint32_t totalTimeInMS = 0;
    std::string lyrics;

    std::string title;
    std::string url;
    std::string message;

    /// The command's word in scripts, such as "pulse-nodata".
    static const char* nameOf(Kind kind);
};

} // namespace DararizudHost

// Linux: FFmpeg's log callback and TagLib's debug listener, both into the host's lines. The
// libraries log from their own threads too, so the state is shared under a lock.
#include "protocol/LibraryMessages.h"

extern "C" {
#include <libavutil/log.h>
}

#include <taglib/tdebuglistener.h>
#include <taglib/tstring.h>

#include <cstdarg>
#include <map>
#include <mutex>

namespace DararizudHost {

namespace {

struct Route {
    std::mutex lock;
    std::FILE* out = nullptr;
    std::string subject;
    std::map<std::string, int> lines; // written so far, by file
    std::string pending;              // a message that arrives in pieces, up to its line end
};

Route& route() {
    static Route* shared = new Route(); // outlives every library thread at exit
    return *shared;
}

/// One line of a library, under the lock.
void writeLine(Route& r, const char* library, std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty() || !r.out) {
        return;
    }
    const std::string about = r.subject.empty() ? std::string() : r.subject + ": ";
    const int written = ++r.lines[r.subject];
    if (written > LibraryMessages::kLinesPerFile) {
        if (written == LibraryMessages::kLinesPerFile + 1) {
            std::fprintf(r.out, "dararizud-host: %s%s: further messages are left out\n", about.c_str(),
                         library);
        }
        return;
    }
    std::fprintf(r.out, "dararizud-host: %s%s: %s\n", about.c_str(), library, text.c_str());
    std::fflush(r.out);
}

void ffmpegMessage(void*, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) {
        return;
    }
    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    Route& r = route();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.pending += text;
    if (!r.pending.empty() && r.pending.back() == '\n') {
        writeLine(r, "FFmpeg", r.pending);
        r.pending.clear();
    }
}

class TagLibMessages : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String& message) override {
        Route& r = route();
        const std::lock_guard<std::mutex> guard(r.lock);
        writeLine(r, "TagLib", message.to8Bit(true));
    }
};

} // namespace

void LibraryMessages::install(std::FILE* out) {
    static TagLibMessages tagLibMessages;
    Route& r = route();
    {
        const std::lock_guard<std::mutex> guard(r.lock);
        r.out = out;
        r.pending.clear();
        r.lines.clear();
    }
    if (out) {
        // FFmpeg is chatty at its default level (encoder statistics); failures are what count. A
        // level that someone chose on purpose is left alone.
        if (av_log_get_level() == AV_LOG_INFO) {
            av_log_set_level(AV_LOG_ERROR);
        }
        av_log_set_callback(&ffmpegMessage);
        TagLib::setDebugListener(&tagLibMessages);
    } else {
        av_log_set_callback(&av_log_default_callback);
        TagLib::setDebugListener(nullptr);
    }
}

LibraryMessages::Subject::Subject(const std::string& file) {
    Route& r = route();
    const std::lock_guard<std::mutex> guard(r.lock);
    previous = r.subject;
    r.subject = file;
}

LibraryMessages::Subject::~Subject() {
    Route& r = route();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.subject = previous;
}

} // namespace DararizudHost

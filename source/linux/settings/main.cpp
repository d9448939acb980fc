// dararizud-settings: the visualizer's settings window on Linux, started by the plug-in with one end
// of a socket pair as standard input and output. Input: the state (ended by "end"), then "raise" to
// come to the front and "status TEXT" for the line under the pages (empty: none); its end closes the
// window. Output: one line per change. Exit status 0 when the
// window was closed or the plug-in hung up, 1 when the display could not be opened, 2 for a bad state.
#include "SettingsWindow.h"
#include "VisualSettingsState.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using Vavavo::SettingsWindow;
using Vavavo::VisualSettingsState;

#if defined(__SANITIZE_ADDRESS__)
// GTK keeps its types, fonts and accessibility connection until the process ends, by design.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
#endif

namespace {

// The state is short; anything longer is not one.
constexpr size_t kMaxStateBytes = 4 * 1024 * 1024;

struct Program {
    std::string pending;
    SettingsWindow* window = nullptr;
    unsigned long hostWindow = 0;
    int status = 0;
};

bool writeAll(const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// Reads until the line "end" has arrived; what follows it stays in pending.
bool readState(Program& program, std::string& stateText) {
    char buffer[4096];
    for (;;) {
        const size_t end = program.pending.rfind("end\n") == 0 ? 0 : program.pending.find("\nend\n");
        if (end != std::string::npos) {
            const size_t after = end == 0 ? 4 : end + 5;
            stateText = program.pending.substr(0, after);
            program.pending.erase(0, after);
            return true;
        }
        if (program.pending.size() > kMaxStateBytes) {
            return false;
        }
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        program.pending.append(buffer, static_cast<size_t>(count));
    }
}

void handleLines(Program& program) {
    size_t newline = 0;
    while ((newline = program.pending.find('\n')) != std::string::npos) {
        const std::string line = program.pending.substr(0, newline);
        program.pending.erase(0, newline + 1);
        if (line == "raise" && program.window != nullptr) {
            program.window->present(program.hostWindow);
        } else if (line.rfind("status ", 0) == 0 && program.window != nullptr) {
            program.window->setStatus(line.substr(7));
        }
    }
}

gboolean onInput(gint fd, GIOCondition, gpointer data) {
    auto* program = static_cast<Program*>(data);
    char buffer[1024];
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return G_SOURCE_CONTINUE;
    }
    if (count <= 0) {
        // The plug-in closed the settings (or went away).
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    program->pending.append(buffer, static_cast<size_t>(count));
    handleLines(*program);
    return G_SOURCE_CONTINUE;
}

// The close box (or Escape, Ctrl+W) ends the program; the window is destroyed once, with its
// SettingsWindow, not by GTK's default handler as well.
gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer) {
    gtk_main_quit();
    return TRUE;
}

unsigned long parseWindow(int argc, char** argv) {
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], "--transient-for") == 0) {
            return std::strtoul(argv[index + 1], nullptr, 0);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A plug-in that has gone makes writes fail instead of ending the program mid-line.
    signal(SIGPIPE, SIG_IGN);
    Program program;
    program.hostWindow = parseWindow(argc, argv);
    std::string stateText;
    VisualSettingsState state;
    if (!readState(program, stateText) || !VisualSettingsState::fromText(stateText, state)) {
        std::fprintf(stderr, "dararizud-settings: no settings state on standard input\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "dararizud-settings: cannot open the display\n");
        return 1;
    }
    SettingsWindow window(state, [&program](const std::string& line) {
        if (!writeAll(line + "\n")) {
            gtk_main_quit();
        }
    });
    program.window = &window;
    g_signal_connect(window.getWindow(), "delete-event", G_CALLBACK(onDeleteEvent), nullptr);
    g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &program);
    window.present(program.hostWindow);
    handleLines(program);
    gtk_main();
    program.window = nullptr;
    return program.status;
}

#pragma once

#include "VisualSettingsState.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace Vavavo {

/// "Visualizer Options" in GTK: the pages About, Cover, Track, Lyrics and Update, filled from a state;
/// every user change is handed to send as one line (VisualSettingsChange::toLine), at once.
class SettingsWindow {
public:
    using Sender = std::function<void(const std::string& line)>;

    SettingsWindow(const VisualSettingsState& state, Sender send);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    /// The window; null once GTK has destroyed it.
    GtkWindow* getWindow() const { return window; }
    /// Shows the window in front; with an X11 window id other than 0, as that window's transient.
    void present(unsigned long hostWindow);

    /// The line under the pages that says the preferences could not be saved, and why; empty hides it.
    void setStatus(const std::string& text);

    /// The controls, by the names of their pages (for tests, which drive them through GTK's signals).
    struct Controls {
        GtkNotebook* pages = nullptr;
        GtkComboBox* effect = nullptr;
        GtkToggleButton* reflection = nullptr;
        GtkToggleButton* coverShow = nullptr;
        GtkToggleButton* coverOff = nullptr;
        GtkComboBox* trackFont = nullptr;
        GtkComboBox* trackSize = nullptr;
        GtkColorButton* trackColor = nullptr;
        GtkToggleButton* trackShow = nullptr;
        GtkToggleButton* trackOff = nullptr;
        GtkComboBox* lyricsFont = nullptr;
        GtkComboBox* lyricsSize = nullptr;
        GtkColorButton* lyricsColor = nullptr;
        GtkToggleButton* lyricsLeft = nullptr;
        GtkToggleButton* lyricsCenter = nullptr;
        GtkToggleButton* lyricsShow = nullptr;
        GtkToggleButton* lyricsOff = nullptr;
        GtkToggleButton* lyricsTimed = nullptr;
        GtkToggleButton* checkForUpdate = nullptr;
        GtkLabel* status = nullptr;
    };
    const Controls& getControls() const { return controls; }

private:
    struct TextControls;

    GtkWidget* makeAboutPage();
    GtkWidget* makeCoverPage();
    GtkWidget* makeTextPage(bool lyrics);
    GtkWidget* makeUpdatePage();
    void connectSignals();
    void sendLine(const std::string& line) const;

    static void onDestroyed(GtkWidget*, gpointer self);
    static gboolean onKeyPressed(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void onPageSwitched(GtkNotebook*, GtkWidget*, guint page, gpointer self);
    static void onEffectChanged(GtkComboBox* list, gpointer self);
    static void onToggled(GtkToggleButton* button, gpointer self);
    static void onListChanged(GtkComboBox* list, gpointer self);
    static void onColorSet(GtkColorButton* button, gpointer self);

    VisualSettingsState state;
    Sender send;
    GtkWindow* window = nullptr;
    Controls controls;
};

} // namespace Vavavo

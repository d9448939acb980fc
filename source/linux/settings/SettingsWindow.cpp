/*
 * Builds a GTK window of settings pages from a given state and turns what the user changes in it
 * into lines of text for a sender. The constructor fills the controls from the state and connects
 * the signals afterwards. From then on static callbacks receive the object as their user data,
 * recognise a control by comparing its pointer with those kept in controls, build a
 * VisualSettingsChange and pass its line to sendLine. No callback writes a choice back into the
 * state, which keeps the values the pages were filled from. The callbacks hold the object's
 * address, so it must stay in place while the window exists.
 */
#include "SettingsWindow.h"

#include "VisualSettingsChange.h"

#include <gdk/gdkx.h>

#include <cmath>
#include <string>

namespace Vavavo {

namespace {

using Control = VisualSettingsChange::Control;

// GTK centres a label's text by default; 0.0 puts it at the left edge of its cell and 1.0 at the
// right, next to the field that follows.
GtkWidget* label(const char* text, float xAlign = 0.0f) {
    GtkWidget* widget = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(widget), xAlign);
    return widget;
}

GtkWidget* pageGrid() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 18);
    return grid;
}

// The items go in before the selection, because an index can only select a row that exists. The
// index counts from zero, and -1 leaves the list with nothing selected, which activeText later
// reports as an empty string.
GtkComboBox* list(const std::vector<std::string>& items, int32_t selected) {
    GtkWidget* widget = gtk_combo_box_text_new();
    for (const std::string& item : items) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), item.c_str());
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget), selected);
    return GTK_COMBO_BOX(widget);
}

// "Show" and "Off" as one group, the one the state says selected.
void showOffPair(GtkWidget* grid, int row, bool shown, GtkToggleButton*& show, GtkToggleButton*& off) {
    // The pair takes two rows, the given one and the next, across columns 0 and 1; callers must
    // keep both free. With row 3, "Off" lands in row 4 and the next free row is 5.
    GtkWidget* showButton = gtk_radio_button_new_with_mnemonic(nullptr, "_Show");
    GtkWidget* offButton =
        gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(showButton), "_Off");
    // The wanted button is turned on rather than the other turned off: turning one on releases the
    // rest of its group, while a group refuses to have its only active button switched off.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shown ? showButton : offButton), TRUE);
    gtk_grid_attach(GTK_GRID(grid), showButton, 0, row, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), offButton, 0, row + 1, 2, 1);
    show = GTK_TOGGLE_BUTTON(showButton);
    off = GTK_TOGGLE_BUTTON(offButton);
}

// Takes 0xRRGGBB and ignores bits above the lower 24. For example 0xFF8000 gives red 1.0, green
// 128/255 (about 0.502) and blue 0.
GdkRGBA rgbaOf(uint32_t color) {
    GdkRGBA rgba;
    rgba.red = ((color >> 16) & 0xff) / 255.0;
    rgba.green = ((color >> 8) & 0xff) / 255.0;
    rgba.blue = (color & 0xff) / 255.0;
    rgba.alpha = 1.0;
    return rgba;
}

// The inverse of rgbaOf, without alpha. Clamping to 0..1 keeps each component within its own eight
// bits, so none can spill into its neighbour. Rounding instead of truncating brings a byte back
// unchanged: 128/255 times 255 may come out just below 128 and still yields 128.
uint32_t colorOf(const GdkRGBA& rgba) {
    auto byte = [](double component) {
        return static_cast<uint32_t>(std::lround(std::fmin(1.0, std::fmax(0.0, component)) * 255.0));
    };
    return (byte(rgba.red) << 16) | (byte(rgba.green) << 8) | byte(rgba.blue);
}

std::string activeText(GtkComboBox* list) {
    // GTK returns a newly allocated copy that must be freed here, or null when no row is active. A
    // std::string can't be built from null, so that case becomes an empty string, which the
    // callers take as no choice. g_free accepts null.
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(list));
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

} // namespace

SettingsWindow::SettingsWindow(const VisualSettingsState& initial, Sender sender)
    : state(initial), send(std::move(sender)) {
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, "Visualizer Options");
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    GtkWidget* pages = gtk_notebook_new();
    controls.pages = GTK_NOTEBOOK(pages);
    // The order of the pages is part of the protocol: state.page selects by this index and
    // onPageSwitched sends it. About is 0, Cover 1, Track 2, Lyrics 3 and Update 4, so inserting a
    // page in between changes what the numbers mean.
    gtk_notebook_append_page(controls.pages, makeAboutPage(), gtk_label_new("About"));
    gtk_notebook_append_page(controls.pages, makeCoverPage(), gtk_label_new("Cover"));
    gtk_notebook_append_page(controls.pages, makeTextPage(false), gtk_label_new("Track"));
    gtk_notebook_append_page(controls.pages, makeTextPage(true), gtk_label_new("Lyrics"));
    gtk_notebook_append_page(controls.pages, makeUpdatePage(), gtk_label_new("Update"));
    GtkWidget* status = gtk_label_new(nullptr);
    controls.status = GTK_LABEL(status);
    gtk_label_set_xalign(controls.status, 0.0f);
    // As wide as the pages: a long path wraps rather than widening the window or being cut.
    gtk_label_set_line_wrap(controls.status, TRUE);
    gtk_label_set_line_wrap_mode(controls.status, PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(controls.status, 50);
    gtk_widget_set_margin_start(status, 12);
    gtk_widget_set_margin_end(status, 12);
    gtk_widget_set_margin_top(status, 6);
    gtk_widget_set_margin_bottom(status, 6);
    // Keeps the gtk_widget_show_all below from showing the empty label; it takes no room until
    // setStatus gives it text.
    gtk_widget_set_no_show_all(status, TRUE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), pages, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), status, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    // Shows the contents only. The window itself stays hidden until present.
    gtk_widget_show_all(column);
    // The reflection belongs to the plain effect; without a selected effect it keeps its place.
    gtk_widget_set_visible(GTK_WIDGET(controls.reflection), state.reflectionVisible);
    // Pages are made visible before one is chosen: a notebook switches only to a visible page.
    gtk_notebook_set_current_page(controls.pages, state.page);
    // Whoever destroys the window (GTK, or this object), it is destroyed once.
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroyed), this);
    // Escape and Ctrl+W close it as its close box does, as a dialog's keys would.
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPressed), this);
    // Connected last, so that filling the controls sends nothing.
    connectSignals();
}

SettingsWindow::~SettingsWindow() {
    // The pointer is null if GTK has already destroyed the window. Otherwise destroying it here
    // runs onDestroyed while this object is still alive, and takes the child controls with it.
    if (window != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(window));
    }
}

GtkWidget* SettingsWindow::makeAboutPage() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 18);
    GtkWidget* name = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(name), "<b>Dararizud</b>");
    gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);
    // The two literals are joined at compile time, so the macro must expand to a string literal.
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Version " DARARIZUD_VERSION_TEXT), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box),
                       gtk_label_new("The album cover, the track title and the lyrics of what plays."), FALSE,
                       FALSE, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Every change takes effect and is saved at once."), FALSE,
                       FALSE, 0);
    return box;
}

GtkWidget* SettingsWindow::makeCoverPage() {
    GtkWidget* grid = pageGrid();
    GtkWidget* effectLabel = gtk_label_new_with_mnemonic("_Effect:");
    gtk_label_set_xalign(GTK_LABEL(effectLabel), 0.0f);
    controls.effect = list(state.effectNames, state.effectIndex);
    // A label can't take the focus, so its mnemonic is directed to the list: Alt+E moves there.
    gtk_label_set_mnemonic_widget(GTK_LABEL(effectLabel), GTK_WIDGET(controls.effect));
    gtk_grid_attach(GTK_GRID(grid), effectLabel, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), GTK_WIDGET(controls.effect), 1, 0, 1, 1);
    // Always created, even when it is to be hidden. Its visibility is set by the constructor after
    // gtk_widget_show_all, which would undo a hide made here.
    GtkWidget* reflection = gtk_check_button_new_with_mnemonic("_Reflection");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(reflection), state.reflection);
    controls.reflection = GTK_TOGGLE_BUTTON(reflection);
    gtk_grid_attach(GTK_GRID(grid), reflection, 0, 1, 2, 1);
    showOffPair(grid, 2, state.coverShown, controls.coverShow, controls.coverOff);
    return grid;
}

GtkWidget* SettingsWindow::makeTextPage(bool lyrics) {
    // Both text pages share this layout; the flag picks the state to read and, further down, the
    // members of controls to fill. Those separate members are what lets the shared callbacks tell
    // the pages apart.
    const VisualSettingsState::TextPage& page = lyrics ? state.lyrics : state.track;
    GtkWidget* grid = pageGrid();
    // The index counts rows of the list returned by listedFonts, not entries of state.fontNames.
    // onListChanged translates a row back through fontAt with the same names, so the two calls
    // must agree.
    GtkComboBox* font = list(page.listedFonts(state.fontNames), page.fontIndex);
    std::vector<std::string> sizeTexts;
    for (int32_t size : page.listedSizes(state.fontSizes)) {
        sizeTexts.push_back(std::to_string(size));
    }
    GtkComboBox* size = list(sizeTexts, page.sizeIndex);
    const GdkRGBA rgba = rgbaOf(page.color);
    GtkWidget* color = gtk_color_button_new_with_rgba(&rgba);
    // A color travels as 24 bits and colorOf drops alpha, so the chooser must not offer it.
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(color), FALSE);
    gtk_color_button_set_title(GTK_COLOR_BUTTON(color), lyrics ? "Lyrics Color" : "Track Color");
    // Captions and fields are matched by position, and that position is also the grid row.
    const char* captions[] = {"_Font:", "Si_ze:", "_Color:"};
    GtkWidget* fields[] = {GTK_WIDGET(font), GTK_WIDGET(size), color};
    for (int row = 0; row < 3; ++row) {
        GtkWidget* caption = gtk_label_new_with_mnemonic(captions[row]);
        gtk_label_set_xalign(GTK_LABEL(caption), 0.0f);
        gtk_label_set_mnemonic_widget(GTK_LABEL(caption), fields[row]);
        gtk_grid_attach(GTK_GRID(grid), caption, 0, row, 1, 1);
        // Font and size span columns 1 to 3. The color button keeps to column 1, which leaves
        // columns 2 and 3 of row 2 free for the alignment on the lyrics page.
        gtk_grid_attach(GTK_GRID(grid), fields[row], 1, row, row == 2 ? 1 : 3, 1);
        gtk_widget_set_halign(fields[row], row == 2 ? GTK_ALIGN_START : GTK_ALIGN_FILL);
    }
    if (lyrics) {
        controls.lyricsFont = font;
        controls.lyricsSize = size;
        controls.lyricsColor = GTK_COLOR_BUTTON(color);
        gtk_grid_attach(GTK_GRID(grid), label("Alignment:", 1.0f), 2, 2, 1, 1);
        GtkWidget* left = gtk_radio_button_new_with_mnemonic(nullptr, "_Left");
        GtkWidget* center = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(left), "Ce_nter");
        // A group always has one button on: a hidden third stands for a stored alignment of neither.
        GtkWidget* neither = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(left));
        gtk_widget_set_no_show_all(neither, TRUE);
        // 0 selects left, 1 center, and any other value the hidden button. That button is not kept
        // in controls and gets no handler, so an alignment of neither is never sent.
        GtkWidget* chosen = state.lyricsAlignment == 0 ? left : state.lyricsAlignment == 1 ? center : neither;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chosen), TRUE);
        GtkWidget* alignment = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_box_pack_start(GTK_BOX(alignment), left, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(alignment), center, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(alignment), neither, FALSE, FALSE, 0);
        // Spans rows 2 and 3 in column 3, clear of the "Show" and "Off" pair, which stays in
        // columns 0 and 1.
        gtk_grid_attach(GTK_GRID(grid), alignment, 3, 2, 1, 2);
        controls.lyricsLeft = GTK_TOGGLE_BUTTON(left);
        controls.lyricsCenter = GTK_TOGGLE_BUTTON(center);
        showOffPair(grid, 3, page.shown, controls.lyricsShow, controls.lyricsOff);
        GtkWidget* timed = gtk_check_button_new_with_mnemonic("Follow the _time tags of the lyrics");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(timed), state.lyricsTimed);
        gtk_grid_attach(GTK_GRID(grid), timed, 0, 5, 4, 1);
        controls.lyricsTimed = GTK_TOGGLE_BUTTON(timed);
    } else {
        controls.trackFont = font;
        controls.trackSize = size;
        controls.trackColor = GTK_COLOR_BUTTON(color);
        showOffPair(grid, 3, page.shown, controls.trackShow, controls.trackOff);
    }
    return grid;
}

GtkWidget* SettingsWindow::makeUpdatePage() {
    GtkWidget* grid = pageGrid();
    GtkWidget* check = gtk_check_button_new_with_mnemonic("Check For _Update On Start");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), state.checkForUpdate);
    // Expanding gives the cell the whole page, and the centre alignment keeps the check button at
    // its natural size in the middle of it.
    gtk_widget_set_hexpand(check, TRUE);
    gtk_widget_set_halign(check, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(check, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(check, TRUE);
    gtk_grid_attach(GTK_GRID(grid), check, 0, 0, 1, 1);
    controls.checkForUpdate = GTK_TOGGLE_BUTTON(check);
    return grid;
}

// Needs every page built first, since it reads the pointers they store in controls. It must run
// once per window: a second connection would send each change twice.
void SettingsWindow::connectSignals() {
    g_signal_connect(controls.pages, "switch-page", G_CALLBACK(onPageSwitched), this);
    g_signal_connect(controls.effect, "changed", G_CALLBACK(onEffectChanged), this);
    for (GtkComboBox* box :
         {controls.trackFont, controls.trackSize, controls.lyricsFont, controls.lyricsSize}) {
        g_signal_connect(box, "changed", G_CALLBACK(onListChanged), this);
    }
    // "color-set" is emitted when the user picks a color, not when the program sets one.
    for (GtkColorButton* button : {controls.trackColor, controls.lyricsColor}) {
        g_signal_connect(button, "color-set", G_CALLBACK(onColorSet), this);
    }
    for (GtkToggleButton* button :
         {controls.reflection, controls.coverShow, controls.coverOff, controls.trackShow, controls.trackOff,
          controls.lyricsLeft, controls.lyricsCenter, controls.lyricsShow, controls.lyricsOff,
          controls.lyricsTimed, controls.checkForUpdate}) {
        g_signal_connect(button, "toggled", G_CALLBACK(onToggled), this);
    }
}

// An empty text hides the label, so its margins leave no gap. The label belongs to the window, so
// this may be called only while the window exists.
void SettingsWindow::setStatus(const std::string& text) {
    gtk_label_set_text(controls.status, text.c_str());
    gtk_widget_set_visible(GTK_WIDGET(controls.status), !text.empty());
}

void SettingsWindow::present(unsigned long hostWindow) {
    // The GdkWindow that is tied to the host below exists only once the widget is realized. With a
    // host window of 0, or on a display other than X11, the window is simply presented on its own.
    gtk_widget_realize(GTK_WIDGET(window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (hostWindow != 0 && GDK_IS_X11_DISPLAY(display)) {
        // In front of the host's window, also when that window fills the screen.
        GdkWindow* host = gdk_x11_window_foreign_new_for_display(display, hostWindow);
        // Null means that the id no longer names a window. Otherwise the wrapper comes with a
        // reference of its own, released once the relation is set.
        if (host != nullptr) {
            gdk_window_set_transient_for(gtk_widget_get_window(GTK_WIDGET(window)), host);
            g_object_unref(host);
        }
    }
    gtk_window_present(window);
}

void SettingsWindow::sendLine(const std::string& line) const {
    // Without a sender the change is dropped silently.
    if (send) {
        send(line);
    }
}

void SettingsWindow::onDestroyed(GtkWidget*, gpointer self) {
    // Tells the destructor and onKeyPressed that there is no window left to destroy or close.
    static_cast<SettingsWindow*>(self)->window = nullptr;
}

gboolean SettingsWindow::onKeyPressed(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* settings = static_cast<SettingsWindow*>(self);
    // The mask removes Caps Lock and Num Lock, which would otherwise defeat the comparisons.
    // Ctrl+W with Caps Lock on arrives as an upper-case W with Control alone and matches;
    // Ctrl+Shift+W keeps its Shift and does not.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
    const bool controlW =
        (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W) && modifiers == GDK_CONTROL_MASK;
    if (!escape && !controlW) {
        // FALSE lets GTK go on with the key, so mnemonics, focus movement and the lists keep
        // working.
        return FALSE;
    }
    if (settings->window != nullptr) {
        // As the close box: the program decides in its "delete-event" what closing means.
        gtk_window_close(settings->window);
    }
    return TRUE;
}

void SettingsWindow::onPageSwitched(GtkNotebook*, GtkWidget*, guint page, gpointer self) {
    static_cast<SettingsWindow*>(self)->sendLine(
        VisualSettingsChange::withNumber(Control::kPage, static_cast<int32_t>(page)).toLine());
}

void SettingsWindow::onEffectChanged(GtkComboBox* list, gpointer self) {
    auto* window = static_cast<SettingsWindow*>(self);
    const std::string name = activeText(list);
    if (name.empty()) {
        return;
    }
    // Follows the choice at once, without waiting for an answer to the line sent. The comparison
    // is with the item's text, so the plain effect must be listed as exactly "None". Hiding the
    // button leaves its checked state as it was.
    gtk_widget_set_visible(GTK_WIDGET(window->controls.reflection), name == "None");
    window->sendLine(VisualSettingsChange::withText(Control::kCoverEffect, name).toLine());
}

void SettingsWindow::onListChanged(GtkComboBox* list, gpointer self) {
    auto* window = static_cast<SettingsWindow*>(self);
    const Controls& controls = window->controls;
    const std::string text = activeText(list);
    if (text.empty()) {
        return;
    }
    // One handler serves four lists: the font lists are recognised here, and what remains is a
    // size list.
    if (list == controls.trackFont || list == controls.lyricsFont) {
        const bool track = list == controls.trackFont;
        // An item's text may say what a face resolves to: the face is what its item stands for.
        const VisualSettingsState::TextPage& page = track ? window->state.track : window->state.lyrics;
        const std::string face = page.fontAt(window->state.fontNames, gtk_combo_box_get_active(list));
        if (!face.empty()) {
            window->sendLine(
                VisualSettingsChange::withText(track ? Control::kTrackFont : Control::kLyricsFont, face)
                    .toLine());
        }
    } else {
        const Control control =
            list == controls.trackSize ? Control::kTrackFontSize : Control::kLyricsFontSize;
        // The text is the decimal number makeTextPage wrote with std::to_string. An item that
        // doesn't start with a number would make std::stoi throw inside a GTK callback.
        window->sendLine(VisualSettingsChange::withNumber(control, std::stoi(text)).toLine());
    }
}

void SettingsWindow::onColorSet(GtkColorButton* button, gpointer self) {
    auto* window = static_cast<SettingsWindow*>(self);
    GdkRGBA rgba;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &rgba);
    // Only two color buttons are connected to this handler, so whichever is not the track's is the
    // lyrics'.
    const Control control =
        button == window->controls.trackColor ? Control::kTrackColor : Control::kLyricsColor;
    window->sendLine(VisualSettingsChange::withColor(control, colorOf(rgba)).toLine());
}

void SettingsWindow::onToggled(GtkToggleButton* button, gpointer self) {
    auto* window = static_cast<SettingsWindow*>(self);
    const Controls& controls = window->controls;
    const bool active = gtk_toggle_button_get_active(button) != FALSE;
    // Check buttons stand alone, so both directions count: on sends 1 and off sends 0. They must
    // be handled before the test for active below, which would swallow their switching off.
    if (button == controls.reflection || button == controls.checkForUpdate ||
        button == controls.lyricsTimed) {
        const Control control = button == controls.reflection    ? Control::kCoverReflection
                                : button == controls.lyricsTimed ? Control::kLyricsTimed
                                                                 : Control::kCheckForUpdate;
        window->sendLine(VisualSettingsChange::withNumber(control, active ? 1 : 0).toLine());
        return;
    }
    // A radio group toggles twice per choice: only the button turned on speaks.
    if (!active) {
        return;
    }
    struct Choice {
        GtkToggleButton* button;
        VisualSettingsChange change;
    };
    // Built anew on each call because the pointers belong to this window; a static table would
    // keep those of the first. Going from "Show" to "Off" on the cover page returns early for
    // "Show" and then finds coverOff here, which sends kCoverShown with 0.
    const Choice choices[] = {
        {controls.coverShow, VisualSettingsChange::withNumber(Control::kCoverShown, 1)},
        {controls.coverOff, VisualSettingsChange::withNumber(Control::kCoverShown, 0)},
        {controls.trackShow, VisualSettingsChange::withNumber(Control::kTrackShown, 1)},
        {controls.trackOff, VisualSettingsChange::withNumber(Control::kTrackShown, 0)},
        {controls.lyricsShow, VisualSettingsChange::withNumber(Control::kLyricsShown, 1)},
        {controls.lyricsOff, VisualSettingsChange::withNumber(Control::kLyricsShown, 0)},
        {controls.lyricsLeft, VisualSettingsChange::withText(Control::kLyricsAlignment, "left")},
        {controls.lyricsCenter, VisualSettingsChange::withText(Control::kLyricsAlignment, "center")},
    };
    // A button missing from the table sends nothing, so a new radio button needs an entry here as
    // well as in connectSignals.
    for (const Choice& choice : choices) {
        if (choice.button == button) {
            window->sendLine(choice.change.toLine());
            return;
        }
    }
}

} // namespace Vavavo

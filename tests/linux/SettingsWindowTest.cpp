// The settings window's controls, driven through GTK's own signals on a real display (Xvfb in the
// test command): what each sends, and that filling them from the state sends nothing.
#include "SettingsWindow.h"
#include "VisualSettingsState.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vavavo;

#if defined(__SANITIZE_ADDRESS__)
// GTK keeps its types, fonts and accessibility connection until the process ends, by design: memory
// errors are still caught here, those one-time allocations are not reported as leaks.
extern "C" int __lsan_is_turned_off() {
    // LeakSanitizer asks this hook before its check; a nonzero answer skips the leak check for the
    // whole test program.
    return 1;
}
#endif

namespace {

// Each test adjusts state first and then calls open(), which builds the window from it. The window
// reports through a callback that appends to sent, so sent holds the lines in the order the
// controls produced them.
class SettingsWindowTest : public ::testing::Test {
protected:
    // gtk_init_check reports a missing display instead of ending the process as gtk_init would,
    // which lets SetUp skip the tests.
    static void SetUpTestSuite() { displayed = gtk_init_check(nullptr, nullptr) != FALSE; }

    void SetUp() override {
        if (!displayed) {
            // A skip in SetUp also keeps the test body from running, so no window is built without
            // a display.
            GTEST_SKIP() << "no display";
        }
        state.effectNames = VisualSettingsState::getEffectNames();
        state.effectIndex = 0;
        state.reflection = true;
        // The tests choose fonts by position in this list: 0 is DejaVu Sans, 1 the Mono face, 2
        // the Serif face.
        state.fontNames = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};
        state.fontSizes = VisualSettingsState::getFontSizes();
        // 1 is the centred alignment: the first test expects the centre button to be on.
        state.lyricsAlignment = 1;
    }

    void open() {
        window = std::make_unique<SettingsWindow>(state,
                                                  [this](const std::string& line) { sent.push_back(line); });
        window->present(0);
        // Lets GTK finish the work that showing the window queued, so that a line sent late is in
        // sent before the test looks.
        settle();
    }

    // Handles what is pending and returns. The check comes before each iteration because
    // gtk_main_iteration blocks when there is nothing to do.
    static void settle() {
        while (gtk_events_pending()) {
            gtk_main_iteration();
        }
    }

    const SettingsWindow::Controls& controls() const { return window->getControls(); }

    // GTK returns a new string that the caller must free, or null when no item is active; null
    // becomes an empty string here.
    static std::string activeText(GtkComboBox* list) {
        gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(list));
        std::string result = text != nullptr ? text : "";
        g_free(text);
        return result;
    }

    // The colour chooser the button opened, answered as a user would.
    void answerColorChooser(GtkColorButton* button, const char* color, int response) {
        gtk_button_clicked(GTK_BUTTON(button));
        settle();
        GtkWidget* chooser = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            // The button does not hand out its dialog, so it is looked up among the top-level
            // windows. Only a visible one counts, since a chooser that was answered before may
            // still exist hidden.
            if (GTK_IS_COLOR_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                chooser = GTK_WIDGET(item->data);
            }
        }
        // Only the list is the caller's, not the windows in it. It is freed ahead of the
        // assertions, which return from this helper at once when they fail.
        g_list_free(toplevels);
        ASSERT_NE(chooser, nullptr);
        GdkRGBA rgba;
        ASSERT_TRUE(gdk_rgba_parse(&rgba, color));
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &rgba);
        // The colour is set before the response, because the button takes the chooser's colour
        // when the response arrives.
        gtk_dialog_response(GTK_DIALOG(chooser), response);
        settle();
    }

    // Static because SetUpTestSuite runs once, before any fixture object exists.
    static bool displayed;
    VisualSettingsState state;
    std::unique_ptr<SettingsWindow> window;
    std::vector<std::string> sent;
};

bool SettingsWindowTest::displayed = false;

TEST_F(SettingsWindowTest, OpensOnTheStoredStateWithoutSendingAnything) {
    state.page = 3;
    state.effectIndex = VisualSettingsState::kNoSelection; // a stored "Plasma"
    state.track.sizeIndex = 1;
    state.track.fontIndex = 2;
    state.lyrics.shown = false;
    state.checkForUpdate = false;
    state.lyricsTimed = false;
    open();
    EXPECT_STREQ(gtk_window_get_title(window->getWindow()), "Visualizer Options");
    EXPECT_EQ(gtk_notebook_get_current_page(controls().pages), 3);
    EXPECT_EQ(gtk_combo_box_get_active(controls().effect), -1);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(controls().reflection)));
    EXPECT_EQ(activeText(controls().trackSize), "16");
    EXPECT_EQ(activeText(controls().trackFont), "DejaVu Serif");
    EXPECT_TRUE(gtk_toggle_button_get_active(controls().lyricsOff));
    EXPECT_TRUE(gtk_toggle_button_get_active(controls().lyricsCenter));
    EXPECT_FALSE(gtk_toggle_button_get_active(controls().checkForUpdate));
    EXPECT_FALSE(gtk_toggle_button_get_active(controls().lyricsTimed));
    // The label is read back raw: the underscore marks the T as the mnemonic and is not shown as
    // such.
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(controls().lyricsTimed)),
                 "Follow the _time tags of the lyrics");
    // The order matters beyond looks: the page number is what the window is opened on and what it
    // sends, so 3 is Lyrics and 4 is Update.
    const char* tabs[] = {"About", "Cover", "Track", "Lyrics", "Update"};
    for (int page = 0; page < 5; ++page) {
        GtkWidget* child = gtk_notebook_get_nth_page(controls().pages, page);
        EXPECT_STREQ(gtk_notebook_get_tab_label_text(controls().pages, child), tabs[page]);
    }
    // GTK emits its change signals also when code sets a control, so filling the window could have
    // sent lines; none may have got through.
    EXPECT_TRUE(sent.empty());
}

TEST_F(SettingsWindowTest,
       TheLineThatSaysThePreferencesCouldNotBeSavedShowsUnderThePagesOnlyWhileItSaysSomething) {
    open();
    GtkWidget* status = GTK_WIDGET(controls().status);
    EXPECT_FALSE(gtk_widget_get_visible(status));
    GtkRequisition without;
    // The size asked for is measured, not the size on screen, so the result does not depend on
    // when a window manager resizes the window. A hidden label asks for no room.
    gtk_widget_get_preferred_size(GTK_WIDGET(window->getWindow()), nullptr, &without);
    // A long text on purpose: a label that asked for all of it on one line would push the window
    // wider and fail the width check below.
    const std::string text = "The preferences could not be saved: /home/someone/.config/Vizizidud/Dararizud/"
                             "Preferences.txt is read-only. Changes still apply.";
    window->setStatus(text);
    settle();
    EXPECT_TRUE(gtk_widget_get_visible(status));
    EXPECT_EQ(std::string(gtk_label_get_text(controls().status)), text);
    // Under the pages: the window asks for more height, and no more width than the pages need.
    GtkRequisition with;
    gtk_widget_get_preferred_size(GTK_WIDGET(window->getWindow()), nullptr, &with);
    EXPECT_GT(with.height, without.height);
    EXPECT_EQ(with.width, without.width);
    // The container lists its children in order, so index 0 for the pages and 1 for the status
    // line proves that the line stands below them.
    GList* column = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(status)));
    EXPECT_EQ(g_list_index(column, controls().pages), 0);
    EXPECT_EQ(g_list_index(column, status), 1);
    g_list_free(column);
    window->setStatus("");
    settle();
    EXPECT_FALSE(gtk_widget_get_visible(status));
    EXPECT_TRUE(sent.empty());
}

TEST_F(SettingsWindowTest, TheFontListsShowWhatTheShowUsesAndEachItemCanBeChosen) {
    // Stored: "Verdana", not installed, which the show draws as DejaVu Sans; the lyrics' size 18,
    // which the sizes lack.
    state.track.unlistedFont = "Verdana";
    state.track.unlistedFontFace = "DejaVu Sans";
    state.track.fontIndex = 0;
    state.lyrics.unlistedSize = 18;
    state.lyrics.sizeIndex = 2;
    open();
    // The stored font takes position 0, shown with the face that replaces it in parentheses, and
    // moves DejaVu Sans to position 1. The lyrics have no such font, so there DejaVu Sans stays at
    // 0.
    EXPECT_EQ(activeText(controls().trackFont), "Verdana (DejaVu Sans)");
    EXPECT_EQ(activeText(controls().lyricsSize), "18");
    EXPECT_EQ(activeText(controls().lyricsFont), "DejaVu Sans");
    EXPECT_TRUE(sent.empty());
    // The installed face the list showed before in its place can be chosen, and the stored one again.
    gtk_combo_box_set_active(controls().trackFont, 1);
    gtk_combo_box_set_active(controls().trackFont, 0);
    gtk_combo_box_set_active(controls().lyricsSize, 3);
    gtk_combo_box_set_active(controls().lyricsSize, 2);
    // What is sent is the stored name, "Verdana", without the face shown beside it. Size 18
    // likewise stands at position 2 and is sent as a plain number, while 20 is chosen at position
    // 3.
    EXPECT_EQ(sent, (std::vector<std::string>{"track-font DejaVu Sans", "track-font Verdana",
                                              "lyrics-size 20", "lyrics-size 18"}));
}

// The state only decides how the check box starts. After that the window itself must show it for
// effect 0, None, and hide it for effect 4, Vertigo, without a new state from outside.
TEST_F(SettingsWindowTest, TheReflectionBelongsToThePlainEffect) {
    state.effectIndex = 2;
    state.reflectionVisible = false;
    open();
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(controls().reflection)));
    gtk_combo_box_set_active(controls().effect, 0);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(controls().reflection)));
    gtk_combo_box_set_active(controls().effect, 4);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(controls().reflection)));
    EXPECT_EQ(sent, (std::vector<std::string>{"effect None", "effect Vertigo"}));
}

// The action is a plain function pointer, so the lambdas capture nothing and reach the window
// through the controls they are given. Empty lines mean that the action must send nothing.
struct ControlAction {
    const char* name;
    void (*act)(const SettingsWindow::Controls&);
    std::vector<std::string> lines;
};

// Compares the whole list of lines, so a control that reports twice fails as well. That matters
// for the radio buttons: one click switches one button off and another on, and GTK signals both,
// yet a single line is expected. Lists send the item's text, not its position: position 7 of the
// title sizes gives "track-size 40".
TEST_F(SettingsWindowTest, EachControlSendsItsChangeAtOnce) {
    const ControlAction actions[] = {
        {"page",
         [](const SettingsWindow::Controls& c) { gtk_notebook_set_current_page(c.pages, 4); },
         {"page 4"}},
        {"effect",
         [](const SettingsWindow::Controls& c) { gtk_combo_box_set_active(c.effect, 2); },
         {"effect Cuboid"}},
        {"reflection",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.reflection)); },
         {"reflection 0"}},
        {"cover off",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.coverOff)); },
         {"cover 0"}},
        {"title font",
         [](const SettingsWindow::Controls& c) { gtk_combo_box_set_active(c.trackFont, 1); },
         {"track-font DejaVu Sans Mono"}},
        {"title size",
         [](const SettingsWindow::Controls& c) { gtk_combo_box_set_active(c.trackSize, 7); },
         {"track-size 40"}},
        {"title off",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.trackOff)); },
         {"track 0"}},
        {"lyrics font",
         [](const SettingsWindow::Controls& c) { gtk_combo_box_set_active(c.lyricsFont, 2); },
         {"lyrics-font DejaVu Serif"}},
        {"lyrics size",
         [](const SettingsWindow::Controls& c) { gtk_combo_box_set_active(c.lyricsSize, 0); },
         {"lyrics-size 12"}},
        {"lyrics left",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.lyricsLeft)); },
         {"lyrics-alignment left"}},
        {"lyrics off",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.lyricsOff)); },
         {"lyrics 0"}},
        {"update",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.checkForUpdate)); },
         {"update 0"}},
        {"time tags",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.lyricsTimed)); },
         {"lyrics-timed 0"}},
        // Choosing what is chosen already says nothing.
        {"cover show again",
         [](const SettingsWindow::Controls& c) { gtk_button_clicked(GTK_BUTTON(c.coverShow)); },
         {}},
    };
    for (const ControlAction& action : actions) {
        SCOPED_TRACE(action.name);
        // Every action gets a new window built from the same state, so no expected line depends on
        // the actions before it.
        open();
        // From here on sent holds only what the action causes.
        sent.clear();
        action.act(controls());
        settle();
        EXPECT_EQ(sent, action.lines);
        // Destroys the window before the next turn opens another.
        window.reset();
    }
}

TEST_F(SettingsWindowTest, TheColourChooserSendsOnlyWhatTheUserAccepts) {
    state.track.color = 0x102030;
    open();
    // The colour is changed in the chooser before it is cancelled, so a window that sent each
    // change at once would be caught here.
    answerColorChooser(controls().trackColor, "#ff8000", GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(sent.empty());
    answerColorChooser(controls().trackColor, "#ff8000", GTK_RESPONSE_OK);
    answerColorChooser(controls().lyricsColor, "#00ff7f", GTK_RESPONSE_OK);
    // The colours pass through GTK as fractions and must come back exact: 0x80 becomes 128/255,
    // about 0.502, and has to be sent as 80 again. 0x7f in the second colour would show a
    // conversion that cuts off instead of rounding.
    EXPECT_EQ(sent, (std::vector<std::string>{"track-color #ff8000", "lyrics-color #00ff7f"}));
}

} // namespace

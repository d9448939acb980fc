// Resource ids of the plug-in's DLL, shared by Dararizud.rc and the code that loads the resources.
// Preprocessor definitions only: the resource compiler reads this file too.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// The settings sheet's pages, in tab order: About, Cover, Track, Lyrics, Update.
#define IDD_ABOUT_PANE 1002
#define IDD_COVER_PANE 1005
#define IDD_TRACK_PANE 1004
#define IDD_LYRICS_PANE 1007
#define IDD_UPDATE_PANE 1003

// Cover page.
#define IDC_COVER_EFFECT 1001
#define IDC_COVER_REFLECTION 1003
#define IDC_COVER_SHOW 1004
#define IDC_COVER_OFF 1005

// Track page.
#define IDC_TRACK_FONT 1001
#define IDC_TRACK_COLOR 1002
#define IDC_TRACK_SHOW 1004
#define IDC_TRACK_OFF 1005
#define IDC_TRACK_SIZE 1006

// Lyrics page.
#define IDC_LYRICS_COLOR 1002
#define IDC_LYRICS_SHOW 1004
#define IDC_LYRICS_OFF 1005
#define IDC_LYRICS_LEFT 1006
#define IDC_LYRICS_CENTER 1007
#define IDC_LYRICS_SIZE 1008
#define IDC_LYRICS_FONT 1009
#define IDC_LYRICS_TIMED 1010

// Update page.
#define IDC_UPDATE_CHECK 1003

// The sheet's own line under the pages: the preferences could not be saved, and why.
#define IDC_SAVE_STATUS 1100

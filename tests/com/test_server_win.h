#pragma once

// The control side of the COM test server (tavrelle_test_server.dll), for the test program that
// links it. The server answers the members of the host's object model for a FakeHost of its own,
// so its trace has the fake's format line for line; its settings are kept as the VARIANTs put.
// Plain C types only: the DLL carries its own copy of the C++ runtime.

#include <windows.h>

extern "C" {

struct TestServerSetup {
    int document_count;
    int window;              // 0: no front window
    int active_page_answer;  // a tavrelle::host::ActivePageAnswer
    int shown_page;
    int page_count;                                          // at most 4
    double pages_mm[4][4];                                   // y1, x1, y2, x2 of each page, in mm
    VARIANT horizontal_units, vertical_units, ruler_origin;  // copied
    LONG text_size_units;                                    // 0: points
    int script_arguments;  // a tavrelle::host::ScriptArguments; 0: they arrive
};

// Starts a new document world; objects handed out before stay valid but see the old one.
void tavrelle_server_setup(const TestServerSetup* setup);
// Call n (counted as the fake counts) fails with description, given in the EXCEPINFO at once or,
// with deferred, through its pfnDeferredFillIn.
void tavrelle_server_fail_call(int n, const wchar_t* description, int deferred);
// The trace, lines ended by '\n', as UTF-8 into buffer; returns the length it needs.
int tavrelle_server_trace(char* buffer, int size);
// The path that Place of rectangle number (from 1) received, as it arrived; returns its length,
// -1 when that rectangle has none.
int tavrelle_server_placed_path(int rectangle, wchar_t* buffer, int size);
// Where the rectangles made so far and not deleted lie, in millimetres (y1, x1, y2, x2; NaN for
// bounds never put), in the order they were made: four numbers each into bounds, for at most size
// rectangles; returns how many rectangles there are.
int tavrelle_server_frames_mm(double* bounds, int size);
// The same for the text frames made so far, counted apart from the rectangles.
int tavrelle_server_text_frames_mm(double* bounds, int size);
// The text that Contents of text frame number (from 1) received, as it arrived; returns its
// length, -1 when that text frame has none.
int tavrelle_server_text_contents(int text_frame, wchar_t* buffer, int size);
// The point size a script set for text frame number (from 1); NaN when none did.
double tavrelle_server_text_point_size(int text_frame);
// Copies of the three view settings as they are now (horizontal, vertical, ruler origin).
void tavrelle_server_view(VARIANT* settings);
// How many of the server's objects someone still holds.
int tavrelle_server_live_objects();

HRESULT __stdcall DllRegisterServer();
HRESULT __stdcall DllUnregisterServer();
}

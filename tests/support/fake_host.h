#pragma once

// A host for tests: a document held in memory that implements the object model, records every
// member call in order and can make chosen calls fail. Standard C++ only, so that it also builds
// with the mingw-w64 cross compiler.
//
// Trace: one line per member call, in call order, also for a call that fails (it is recorded,
// then it throws). The lines, with <n> a page number and <k> a rectangle number:
//
//   Documents.Count
//   ActiveDocument
//   ActiveWindow
//   DoScript(<N bytes>,<language>,[<object>,...])   N is the script's length in bytes; the
//                                                    texts themselves are kept by scripts(); a
//                                                    language other than ID_JAVASCRIPT or an
//                                                    argument that is not this host's fails
//   ViewPreferences                                  the document's ViewPreferences get
//   ViewPreferences.HorizontalMeasurementUnits       a get; "=<value>" appended for a put
//   ViewPreferences.VerticalMeasurementUnits         likewise
//   ViewPreferences.RulerOrigin                      likewise
//   ViewPreferences.TextSizeMeasurementUnits         a get
//   Pages.Item(<n>)
//   Pages.Add
//   Window.ActivePage                                a get; "=<object>" appended for a put
//   Page[<n>].Bounds
//   Page[<n>].Rectangles.Add
//   Rectangle[<k>].GeometricBounds=[<y1>,<x1>,<y2>,<x2>]
//   Rectangle[<k>].Place(<path as given>)
//   Rectangle[<k>].Label                             a get; "=<text in double quotes>" for a put
//   Rectangle[<k>].Delete                            afterwards each member of it fails
//   Page[<n>].TextFrames.Add
//   TextFrame[<t>].GeometricBounds=[<y1>,<x1>,<y2>,<x2>]
//   TextFrame[<t>].Contents="<text as given>"
//
// <object> is Page[<n>] (the page's position in the document, from 1; added pages go to the end),
// Rectangle[<k>] or TextFrame[<t>] (creation order over the whole document, from 1, each kind
// counted on its own), null, or ? for an object that is not this host's. <value> is format_value:
// integers in decimal, doubles by format_number, texts in double quotes, true/false, null for the
// empty value. Numbers in bounds are format_number: at most 6 significant digits, shortest form
// (std::to_chars, general format), independent of the C locale.
//
// Lengths: every page keeps its bounds in millimetres and reports them in the unit in force (x by
// the horizontal, y by the vertical unit): inches for 2053729891, millimetres for 2053991795,
// centimetres for 2053336435, points for 2054188905; a Bounds get under any other unit fails.
// GeometricBounds are kept as put and also converted back to millimetres. The ruler origin is kept
// and put back but moves nothing: every page reports the bounds it was given.
//
// Scripts: DoScript keeps every text and reads these statements in it, as the host would run
// them on arguments[0]: `f.label = "<text>"` on a rectangle sets its label;
// `f.allGraphics[0].absoluteRotationAngle = <number>` on a rectangle with a placed picture sets
// the picture's rotation (without one it fails), and `f.label =
// String(f.allGraphics[0].absoluteRotationAngle)` writes that angle into the label; and
// `f.texts[0].pointSize = <size>` on a text frame sets its point size, a measurement string
// ("8pt", "11Q") as written and a bare number in the text size unit in force. A size it cannot
// read fails the call. FakeHostSetup::script_arguments makes the objects not reach the script.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/host.h"

namespace tavrelle::host {

// How the front window answers an ActivePage get: the page shown, null, a failure; or, for a
// window without pages (a story editor in front), a failure of every get and put.
enum class ActivePageAnswer { shown, none, fails, no_pages };

// What becomes of the objects handed to DoScript: they arrive as arguments[0] and the script acts
// on them; they are dropped (arguments[0] is undefined, so every script fails); or the script
// gets a copy that is not the object (it runs, and the object stays as it was).
enum class ScriptArguments { arrive, dropped, detached };

struct FakeHostSetup {
    int document_count = 1;
    bool window = true;
    ActivePageAnswer active_page_answer = ActivePageAnswer::shown;
    int shown_page = 1;                                 // the page the window shows
    std::vector<Bounds> pages_mm = {{0, 0, 297, 210}};  // y1, x1, y2, x2 of each page, in mm
    std::optional<Bounds> added_page_mm;                // of pages added; default: the last page's
    Value horizontal_units = UNIT_MILLIMETERS;
    Value vertical_units = UNIT_MILLIMETERS;
    Value ruler_origin = ORIGIN_SPREAD;  // any origin but the page's
    Value text_size_units = UNIT_POINTS;
    ScriptArguments script_arguments = ScriptArguments::arrive;
};

// What became of one rectangle.
struct RectangleRecord {
    int number = 0;                     // Rectangle[<k>]
    int page = 0;                       // the page it was added to
    std::optional<Bounds> bounds;       // GeometricBounds as put
    std::optional<Bounds> bounds_mm;    // the same in millimetres, by the units in force at the put
    std::optional<std::string> placed;  // the path given to Place
    std::vector<std::string> scripts;   // DoScript texts run with it as arguments[0]
    std::string label;                  // Label, as put or set by a script
    std::optional<double> rotation;     // the placed graphic's rotation angle, as a script set it
    bool removed = false;               // Delete was called
};

// What became of one text frame.
struct TextFrameRecord {
    int number = 0;                   // TextFrame[<t>]
    int page = 0;                     // the page it was added to
    std::optional<Bounds> bounds;     // GeometricBounds as put
    std::optional<Bounds> bounds_mm;  // the same in millimetres, by the units in force at the put
    std::optional<std::string> contents;  // Contents as put
    std::vector<std::string> scripts;     // DoScript texts run with it as arguments[0]
    std::optional<double> point_size;     // in points, as the last script set it
};

// The three view settings as they are now.
struct ViewState {
    Value horizontal_units, vertical_units, ruler_origin;
};

class FakeHost : public Application {
  public:
    explicit FakeHost(FakeHostSetup setup = {});
    ~FakeHost() override;
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Application
    int document_count() override;
    std::shared_ptr<Document> active_document() override;
    std::shared_ptr<Window> active_window() override;
    void do_script(const std::string& script, std::int64_t language,
                   const std::vector<std::shared_ptr<Object>>& arguments) override;

    // Makes call number n (counted from 1 over all member calls since construction or the last
    // reset_calls) throw HostError(text) without any effect. Several calls can be made to fail.
    void fail_call(int n, std::string text);
    // Runs hook with the trace line of every member call, on the calling thread, before the
    // call has any effect (a test makes the host slow, blocking or busy with it).
    void set_call_hook(std::function<void(const std::string& line)> hook) {
        call_hook_ = std::move(hook);
    }
    // Off: no trace lines are made (calls are still counted and failures still happen).
    void set_recording(bool on) { recording_ = on; }
    // Clears the trace, the call count and the failures to come.
    void reset_calls();

    // Inspection; none of these counts as a call or is recorded. Objects handed out live only as
    // long as this host.
    const std::vector<std::string>& trace() const { return trace_; }
    int call_count() const { return calls_; }
    ViewState view() const;
    int page_count() const { return static_cast<int>(pages_.size()); }
    std::shared_ptr<Page> page(int number) const;   // null when there is no such page
    int shown_page() const { return shown_page_; }  // 0 when the window shows none
    const std::vector<RectangleRecord>& rectangles() const { return rectangles_; }
    const std::vector<TextFrameRecord>& text_frames() const { return text_frames_; }
    const std::vector<std::string>& scripts() const { return scripts_; }

    static std::string format_number(double value);
    static std::string format_value(const Value& value);
    static std::string format_bounds(const Bounds& bounds);

  private:
    class FakeDocument;
    class FakeViewPreferences;
    class FakeWindow;
    class FakePage;
    class FakeRectangle;
    class FakeTextFrame;

    // Counts the call, records describe() when recording, and throws when the call is to fail.
    template <typename Describe>
    void enter(Describe&& describe);
    std::string name_of(const Object* object) const;
    std::shared_ptr<Page> add_page();
    Bounds reported_bounds(int page_number) const;
    // Bounds put in the units in force, in millimetres; HostError under an unknown unit.
    Bounds to_mm(const Bounds& bounds) const;
    // What a script does to the object it runs on (see Scripts above); HostError, with nothing
    // done, when it asks what the fake cannot do.
    void run_script_on(const std::string& script, const Object& object);

    FakeHostSetup setup_;
    bool recording_ = true;
    std::function<void(const std::string&)> call_hook_;
    int calls_ = 0;
    std::map<int, std::string> failures_;
    std::vector<std::string> trace_;
    ViewState view_;
    int shown_page_ = 0;
    std::vector<std::shared_ptr<FakePage>> pages_;
    std::vector<Bounds> page_bounds_mm_;
    std::vector<RectangleRecord> rectangles_;
    std::vector<TextFrameRecord> text_frames_;
    std::vector<std::string> scripts_;
    std::shared_ptr<FakeDocument> document_;
    std::shared_ptr<FakeViewPreferences> view_preferences_;
    std::shared_ptr<FakeWindow> window_;
};

}  // namespace tavrelle::host

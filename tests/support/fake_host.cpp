/*
 * An in-memory host application that records what is done to it and can be told to fail. Calls
 * made through the host's interfaces first pass through enter, which counts, reports and possibly
 * refuses them, and only then touch any state. The page, rectangle and text frame objects are thin
 * handles: they hold a reference to the host and a number or index, while the data stays in the
 * host, which must therefore outlive their use. Page sizes are kept in millimetres and converted
 * with the units set at the time of the call. Scripts are not executed; run_script_on recognises a
 * few assignments by their text.
 */
#include "fake_host.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "automation/text_size.h"
#include "core/constants.h"

namespace tavrelle::host {

namespace {

// Millimetres per unit for the unit codes the fake knows; nullopt for any other value.
std::optional<double> mm_per_unit(const Value& unit) {
    // Only an integer counts as a unit code. A null, a string or even a double holding the same
    // number is an unknown unit, which makes to_mm and reported_bounds throw.
    const std::int64_t* code = std::get_if<std::int64_t>(&unit);
    if (code == nullptr) return std::nullopt;
    switch (*code) {
        case UNIT_INCHES:
            return MM_PER_INCH;
        case UNIT_MILLIMETERS:
            return 1.0;
        case UNIT_CENTIMETERS:
            return 10.0;
        case UNIT_POINTS:
            return MM_PER_POINT;
        default:
            return std::nullopt;
    }
}

// What follows `member = ` in script, up to the end; nullopt when the script has no such statement.
std::optional<std::string_view> assigned(std::string_view script, std::string_view member) {
    // The match is literal, with one space on each side of the equals sign, and the first
    // occurrence wins. For f.label in the script f.label = "a"; g() the result is "a"; g(), so
    // callers must parse a prefix and ignore the rest. The view points into the script and is
    // valid only as long as that text.
    const std::string statement = std::string(member) + " = ";
    const std::size_t at = script.find(statement);
    if (at == std::string_view::npos) return std::nullopt;
    return script.substr(at + statement.size());
}

// A JavaScript string literal at the start of text ("..." or '...', with backslash escapes of
// quotes, backslashes and line breaks); nullopt when there is none.
std::optional<std::string> string_literal(std::string_view text) {
    if (text.empty() || (text.front() != '"' && text.front() != '\'')) return std::nullopt;
    const char quote = text.front();
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == quote) return value;
        if (c == '\\' && i + 1 < text.size()) {
            const char escaped = text[++i];
            value += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
        } else {
            value += c;
        }
    }
    // The text ended before the closing quote, so what was collected is not a literal.
    return std::nullopt;
}

}  // namespace

// The gate for counted calls. The line is built only when a hook or the recording wants it, and
// both get it before a planned failure is thrown, so a failing call still shows up in the trace.
// Counting comes first, which makes the first call number 1. Callers change state only after this
// returns, so a call refused here has no effect.
template <typename Describe>
void FakeHost::enter(Describe&& describe) {
    ++calls_;
    if (call_hook_) {
        std::string line = std::forward<Describe>(describe)();
        call_hook_(line);
        if (recording_) trace_.push_back(std::move(line));
    } else if (recording_) {
        trace_.push_back(std::forward<Describe>(describe)());
    }
    if (failures_.empty()) return;
    const auto failure = failures_.find(calls_);
    if (failure != failures_.end()) throw HostError(failure->second);
}

class FakeHost::FakeDocument : public Document {
  public:
    explicit FakeDocument(FakeHost& host) : host_(host) {}
    std::shared_ptr<ViewPreferences> view_preferences() override;
    std::shared_ptr<Page> page(int number) override;
    std::shared_ptr<Page> add_page() override;

  private:
    FakeHost& host_;
};

// Reads and writes go straight to the host's view settings. A setter stores whatever value it is
// given without checking it; an unknown unit shows up later, when bounds are read or set. The text
// size unit comes from the setup and cannot be changed through this class.
class FakeHost::FakeViewPreferences : public ViewPreferences {
  public:
    explicit FakeViewPreferences(FakeHost& host) : host_(host) {}
    Value horizontal_measurement_units() override {
        return get("HorizontalMeasurementUnits", host_.view_.horizontal_units);
    }
    void set_horizontal_measurement_units(const Value& value) override {
        put("HorizontalMeasurementUnits", host_.view_.horizontal_units, value);
    }
    Value vertical_measurement_units() override {
        return get("VerticalMeasurementUnits", host_.view_.vertical_units);
    }
    void set_vertical_measurement_units(const Value& value) override {
        put("VerticalMeasurementUnits", host_.view_.vertical_units, value);
    }
    Value ruler_origin() override { return get("RulerOrigin", host_.view_.ruler_origin); }
    void set_ruler_origin(const Value& value) override {
        put("RulerOrigin", host_.view_.ruler_origin, value);
    }
    Value text_size_measurement_units() override {
        return get("TextSizeMeasurementUnits", host_.setup_.text_size_units);
    }

  private:
    Value get(const char* member, const Value& setting) {
        host_.enter([&] { return std::string("ViewPreferences.") + member; });
        return setting;
    }
    void put(const char* member, Value& setting, const Value& value) {
        host_.enter(
            [&] { return std::string("ViewPreferences.") + member + "=" + format_value(value); });
        setting = value;
    }

    FakeHost& host_;
};

class FakeHost::FakeWindow : public Window {
  public:
    explicit FakeWindow(FakeHost& host) : host_(host) {}
    std::shared_ptr<Page> active_page() override {
        host_.enter([] { return std::string("Window.ActivePage"); });
        // The setup chooses between no page, an error and the shown page. For the shown page the
        // number is looked up afresh, so the result follows set_active_page, and is null when no
        // page has that number.
        switch (host_.setup_.active_page_answer) {
            case ActivePageAnswer::none:
                return nullptr;
            case ActivePageAnswer::fails:
            case ActivePageAnswer::no_pages:
                throw HostError("ActivePage cannot be read");
            case ActivePageAnswer::shown:
                break;
        }
        return host_.page(host_.shown_page_);
    }
    void set_active_page(const std::shared_ptr<Page>& page) override;

  private:
    FakeHost& host_;
};

// Knows its page only by number, counted from 1. Bounds are worked out anew at each read, so the
// same page gives other numbers after the measurement units change.
class FakeHost::FakePage : public Page {
  public:
    FakePage(FakeHost& host, int number) : host_(host), number_(number) {}
    Bounds bounds() override {
        host_.enter([&] { return "Page[" + std::to_string(number_) + "].Bounds"; });
        return host_.reported_bounds(number_);
    }
    std::shared_ptr<Rectangle> add_rectangle() override;
    std::shared_ptr<TextFrame> add_text_frame() override;
    int number() const { return number_; }

  private:
    FakeHost& host_;
    int number_;
};

// A handle to one record, held by index and not by reference because adding rectangles can move
// the records. Removal only sets a flag and never erases, so indexes stay valid. Calls on a
// removed rectangle are still counted and traced, as enter runs before live checks the flag.
class FakeHost::FakeRectangle : public Rectangle {
  public:
    FakeRectangle(FakeHost& host, std::size_t index) : host_(host), index_(index) {}
    void set_geometric_bounds(const Bounds& bounds) override {
        host_.enter([&] { return name() + ".GeometricBounds=" + format_bounds(bounds); });
        RectangleRecord& record = live();
        // Converted before either field is assigned: with an unknown unit to_mm throws and the
        // record keeps its former bounds in both forms.
        record.bounds_mm = host_.to_mm(bounds);
        record.bounds = bounds;
    }
    void place(const std::string& path) override {
        host_.enter([&] { return name() + ".Place(" + path + ")"; });
        live().placed = path;
    }
    std::string label() override {
        host_.enter([&] { return name() + ".Label"; });
        return live().label;
    }
    void set_label(const std::string& text) override {
        host_.enter([&] { return name() + ".Label=" + format_value(Value{text}); });
        live().label = text;
    }
    void remove() override {
        host_.enter([&] { return name() + ".Delete"; });
        live().removed = true;
    }
    // The record of this rectangle; HostError once it was deleted, as the host's invalid object.
    RectangleRecord& live() const {
        RectangleRecord& record = host_.rectangles_[index_];
        if (record.removed) throw HostError(name() + ": 削除されたオブジェクトです。");
        return record;
    }
    // Reads the record directly instead of through live, since live uses this name for its error
    // message and a removed rectangle must still be nameable in the trace.
    std::string name() const {
        return "Rectangle[" + std::to_string(host_.rectangles_[index_].number) + "]";
    }
    std::size_t index() const { return index_; }

  private:
    FakeHost& host_;
    std::size_t index_;
};

class FakeHost::FakeTextFrame : public TextFrame {
  public:
    FakeTextFrame(FakeHost& host, std::size_t index) : host_(host), index_(index) {}
    void set_geometric_bounds(const Bounds& bounds) override {
        host_.enter([&] { return name() + ".GeometricBounds=" + format_bounds(bounds); });
        TextFrameRecord& record = host_.text_frames_[index_];
        record.bounds_mm = host_.to_mm(bounds);
        record.bounds = bounds;
    }
    void set_contents(const std::string& text) override {
        host_.enter([&] { return name() + ".Contents=" + format_value(Value{text}); });
        host_.text_frames_[index_].contents = text;
    }
    std::string name() const {
        return "TextFrame[" + std::to_string(host_.text_frames_[index_].number) + "]";
    }
    std::size_t index() const { return index_; }

  private:
    FakeHost& host_;
    std::size_t index_;
};

std::shared_ptr<ViewPreferences> FakeHost::FakeDocument::view_preferences() {
    host_.enter([] { return std::string("ViewPreferences"); });
    return host_.view_preferences_;
}

// The host's own lookup gives null for a number out of range; here that becomes an error, so
// callers of the interface never receive a null page.
std::shared_ptr<Page> FakeHost::FakeDocument::page(int number) {
    host_.enter([&] { return "Pages.Item(" + std::to_string(number) + ")"; });
    auto found = host_.page(number);
    if (!found) throw HostError("Pages.Item: no page " + std::to_string(number));
    return found;
}

std::shared_ptr<Page> FakeHost::FakeDocument::add_page() {
    host_.enter([] { return std::string("Pages.Add"); });
    return host_.add_page();
}

void FakeHost::FakeWindow::set_active_page(const std::shared_ptr<Page>& page) {
    host_.enter([&] { return "Window.ActivePage=" + host_.name_of(page.get()); });
    if (host_.setup_.active_page_answer == ActivePageAnswer::no_pages) {
        throw HostError("ActivePage: the window has no pages");
    }
    const auto* fake = dynamic_cast<const FakePage*>(page.get());
    // Compares the object itself and not just its number, so page 2 of another FakeHost is refused
    // even when this host also has a page 2. A null page fails the cast and is refused as well.
    if (fake == nullptr || host_.page(fake->number()) != page) {
        throw HostError("ActivePage: not a page of this document");
    }
    host_.shown_page_ = fake->number();
}

std::shared_ptr<Rectangle> FakeHost::FakePage::add_rectangle() {
    host_.enter([&] { return "Page[" + std::to_string(number_) + "].Rectangles.Add"; });
    RectangleRecord record;
    // Taken before the record is added: with two rectangles present the new one gets number 3 and,
    // after push_back, index 2. Removed rectangles keep their place, so numbers are not used
    // twice.
    record.number = static_cast<int>(host_.rectangles_.size()) + 1;
    record.page = number_;
    host_.rectangles_.push_back(std::move(record));
    return std::make_shared<FakeRectangle>(host_, host_.rectangles_.size() - 1);
}

std::shared_ptr<TextFrame> FakeHost::FakePage::add_text_frame() {
    host_.enter([&] { return "Page[" + std::to_string(number_) + "].TextFrames.Add"; });
    TextFrameRecord record;
    record.number = static_cast<int>(host_.text_frames_.size()) + 1;
    record.page = number_;
    host_.text_frames_.push_back(std::move(record));
    return std::make_shared<FakeTextFrame>(host_, host_.text_frames_.size() - 1);
}

FakeHost::FakeHost(FakeHostSetup setup)
    : setup_(std::move(setup)),
      view_{setup_.horizontal_units, setup_.vertical_units, setup_.ruler_origin},
      document_(std::make_shared<FakeDocument>(*this)),
      view_preferences_(std::make_shared<FakeViewPreferences>(*this)),
      window_(setup_.window ? std::make_shared<FakeWindow>(*this) : nullptr) {
    // pages_ and page_bounds_mm_ must grow together, because page n is found at index n - 1 in
    // both.
    for (const Bounds& bounds : setup_.pages_mm) {
        pages_.push_back(std::make_shared<FakePage>(*this, static_cast<int>(pages_.size()) + 1));
        page_bounds_mm_.push_back(bounds);
    }
    if (setup_.window && setup_.active_page_answer != ActivePageAnswer::none &&
        setup_.active_page_answer != ActivePageAnswer::no_pages) {
        shown_page_ = setup_.shown_page;
    }
}

FakeHost::~FakeHost() = default;

int FakeHost::document_count() {
    enter([] { return std::string("Documents.Count"); });
    return setup_.document_count;
}

std::shared_ptr<Document> FakeHost::active_document() {
    enter([] { return std::string("ActiveDocument"); });
    if (setup_.document_count == 0) throw HostError("ActiveDocument: no document is open");
    return document_;
}

std::shared_ptr<Window> FakeHost::active_window() {
    enter([] { return std::string("ActiveWindow"); });
    return window_;
}

// Checks come first, in order: language, then whether the arguments are known objects, then the
// setup that loses arguments. The script acts on the first argument only; with a null or missing
// one it is kept but changes nothing. It joins scripts_ last, so a script that raised an error is
// not listed.
void FakeHost::do_script(const std::string& script, std::int64_t language,
                         const std::vector<std::shared_ptr<Object>>& arguments) {
    enter([&] {
        std::string line = "DoScript(<" + std::to_string(script.size()) + " bytes>," +
                           std::to_string(language) + ",[";
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (i > 0) line += ',';
            line += name_of(arguments[i].get());
        }
        return line + "])";
    });
    // Refused like the host refuses them: nothing runs, nothing is kept.
    if (language != ID_JAVASCRIPT) throw HostError("DoScript: only JavaScript runs here");
    for (const auto& argument : arguments) {
        if (argument && name_of(argument.get()) == "?") {
            throw HostError("DoScript: an argument is not an object of this host");
        }
    }
    if (!arguments.empty() && setup_.script_arguments == ScriptArguments::dropped) {
        throw HostError("JavaScript エラー: TypeError: arguments[0] is undefined");
    }
    if (!arguments.empty() && arguments.front() &&
        setup_.script_arguments == ScriptArguments::arrive) {
        run_script_on(script, *arguments.front());
    }
    scripts_.push_back(script);
}

// Each branch reads all the values it recognises before it writes to the record, so an error
// leaves the record as it was. A script that assigns nothing known is still added to the record's
// list. An object that is neither a rectangle nor a text frame, such as a page, is left alone.
void FakeHost::run_script_on(const std::string& script, const Object& object) {
    if (const auto* rectangle = dynamic_cast<const FakeRectangle*>(&object)) {
        RectangleRecord& record = rectangle->live();
        std::optional<std::string> label;
        std::optional<double> rotation;
        if (const auto angle = assigned(script, "f.allGraphics[0].absoluteRotationAngle")) {
            if (!record.placed)
                throw HostError("JavaScript エラー: TypeError: f.allGraphics[0] is undefined");
            double number = 0;
            // from_chars stops at the first character that is not part of the number, so 90;
            // followed by more statements reads as 90.
            const auto read = std::from_chars(angle->data(), angle->data() + angle->size(), number);
            if (read.ec != std::errc() || !std::isfinite(number))
                throw HostError("absoluteRotationAngle: 数値を指定してください。");
            rotation = number;
        }
        if (const auto text = assigned(script, "f.label")) {
            // The label can read the rotation back, which is why rotation is handled first. The
            // angle set by this same script wins, then the recorded one, then 0: a script that
            // sets 90 and labels with it stores the text 90.
            if (text->starts_with("String(f.allGraphics[0].absoluteRotationAngle)")) {
                label = format_number(rotation.value_or(record.rotation.value_or(0)));
            } else {
                label = string_literal(*text);
            }
            if (!label) throw HostError("label: 文字列を指定してください。");
        }
        record.scripts.push_back(script);
        if (rotation) record.rotation = rotation;
        if (label) record.label = *label;
    } else if (const auto* text = dynamic_cast<const FakeTextFrame*>(&object)) {
        TextFrameRecord& record = text_frames_[text->index()];
        std::optional<double> points;
        // A quoted size carries its own unit and is parsed as a measurement. A bare number is
        // counted in the text size unit of the setup, so it needs that unit to be a known integer
        // code; otherwise points stays empty and the error below is thrown.
        if (const auto size = assigned(script, "f.texts[0].pointSize")) {
            if (const auto measurement = string_literal(*size)) {
                points = points_of_measurement(*measurement);
            } else {
                double number = 0;
                const auto read = std::from_chars(size->data(), size->data() + size->size(), number,
                                                  std::chars_format::fixed);
                const std::int64_t* unit = std::get_if<std::int64_t>(&setup_.text_size_units);
                const auto per_unit = unit ? points_per_text_size_unit(*unit) : std::nullopt;
                if (read.ec == std::errc() && per_unit) points = number * *per_unit;
            }
            if (!points || !std::isfinite(*points)) {
                throw HostError("pointSize: 文字サイズとして読めない値です。");
            }
        }
        record.scripts.push_back(script);
        if (points) record.point_size = points;
    }
}

// n counts calls from 1 since the last reset_calls, and a second text for the same n replaces the
// first. As the count only rises between resets, a planned failure strikes at most once.
void FakeHost::fail_call(int n, std::string text) {
    failures_[n] = std::move(text);
}

// Also discards planned failures, so fail_call has to come after this. Pages, records, view
// settings and kept scripts are untouched.
void FakeHost::reset_calls() {
    calls_ = 0;
    trace_.clear();
    failures_.clear();
}

ViewState FakeHost::view() const {
    return view_;
}

// An internal lookup that does not go through enter, so using it neither shifts the call numbers
// nor adds to the trace.
std::shared_ptr<Page> FakeHost::page(int number) const {
    if (number < 1 || number > page_count()) return nullptr;
    return pages_[static_cast<std::size_t>(number) - 1];
}

std::string FakeHost::name_of(const Object* object) const {
    if (object == nullptr) return "null";
    if (const auto* page = dynamic_cast<const FakePage*>(object)) {
        return "Page[" + std::to_string(page->number()) + "]";
    }
    if (const auto* rectangle = dynamic_cast<const FakeRectangle*>(object)) {
        return rectangle->name();
    }
    if (const auto* text = dynamic_cast<const FakeTextFrame*>(object)) return text->name();
    return "?";
}

std::shared_ptr<Page> FakeHost::add_page() {
    // Without a size of its own in the setup, a new page takes the bounds of the last one. They
    // are copied out before the lists grow.
    const Bounds bounds = setup_.added_page_mm.value_or(page_bounds_mm_.back());
    pages_.push_back(std::make_shared<FakePage>(*this, page_count() + 1));
    page_bounds_mm_.push_back(bounds);
    return pages_.back();
}

Bounds FakeHost::to_mm(const Bounds& bounds) const {
    const auto per_x = mm_per_unit(view_.horizontal_units);
    const auto per_y = mm_per_unit(view_.vertical_units);
    if (!per_x || !per_y) throw HostError("GeometricBounds: unknown measurement unit");
    // Bounds alternate vertical and horizontal values, so indexes 0 and 2 use the vertical unit
    // and 1 and 3 the horizontal one. With centimetres down and millimetres across, {1, 20, 3, 40}
    // becomes {10, 20, 30, 40}. The ruler origin plays no part.
    return {bounds[0] * *per_y, bounds[1] * *per_x, bounds[2] * *per_y, bounds[3] * *per_x};
}

Bounds FakeHost::reported_bounds(int page_number) const {
    const auto per_x = mm_per_unit(view_.horizontal_units);
    const auto per_y = mm_per_unit(view_.vertical_units);
    if (!per_x || !per_y) throw HostError("Bounds: unknown measurement unit");
    const Bounds& mm = page_bounds_mm_[static_cast<std::size_t>(page_number) - 1];
    // The inverse of to_mm: with the same units {10, 20, 30, 40} is reported as {1, 20, 3, 40}.
    return {mm[0] / *per_y, mm[1] / *per_x, mm[2] / *per_y, mm[3] / *per_x};
}

std::string FakeHost::format_number(double value) {
    char buffer[32];
    // Six significant digits without regard to locale: 12.3456789 gives 12.3457 and 1234567 gives
    // 1.23457e+06. Even the longest such text fits in 32 bytes, and to_chars adds no terminator,
    // so the length comes from result.ptr.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// Strings are quoted, so the text "5" differs from the number 5 in a trace. An integer 5 and a
// double 5.0 both print as 5.
std::string FakeHost::format_value(const Value& value) {
    struct Format {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool on) const { return on ? "true" : "false"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return format_number(number); }
        std::string operator()(const std::string& text) const { return '"' + text + '"'; }
    };
    return std::visit(Format{}, value);
}

std::string FakeHost::format_bounds(const Bounds& bounds) {
    std::string text = "[";
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        if (i > 0) text += ',';
        text += format_number(bounds[i]);
    }
    return text + "]";
}

}  // namespace tavrelle::host

/*
 * Puts each host object behind a wrapper whose calls run through pass, where a stop takes effect,
 * the gate learns that the host came back and the support log gets its entry. Objects that a call
 * hands out are wrapped with the same gate, and unwrapped takes them out again when they go back
 * in as arguments, so the backend meets its own objects. The wrappers keep no state besides the
 * inner object and the shared gate. refused and refusing_for run the clock that tells how long a
 * busy host has been refusing.
 */
#include "automation/host_gate.h"

#include <exception>
#include <utility>

#include "automation/support_log.h"

namespace tavrelle::host {

// The exchange succeeds only while the field is 0, so later refusals keep the first time: refusals
// at ticks 500 and 700 leave 500. After answered() has cleared it, a refusal at 900 starts a new
// count.
void Gate::refused() noexcept {
    Clock::rep expected = 0;
    Clock::rep now = Clock::now().time_since_epoch().count();
    // 0 stands for "not refusing", so a clock that happens to read 0 is moved on by one tick.
    if (now == 0) now = 1;
    refused_since_.compare_exchange_strong(expected, now);
}

// Reads the field once and works on the copy. With a second read, an answer arriving on the host
// thread in between would make the time count from tick 0.
Gate::Clock::duration Gate::refusing_for() const noexcept {
    const Clock::rep since = refused_since_.load();
    if (since == 0) return Clock::duration::zero();
    return Clock::now() - Clock::time_point(Clock::duration(since));
}

namespace {

// no exempts a call from the stop and also makes pass mark it as a put-back, so that a stop does
// not cut short the retrying of it on a busy host.
enum class Stoppable { yes, no };

// A value put, as the support log shows it.
std::string value_text(const Value& value) {
    // One overload per kind of value. Strings are quoted, which keeps the text "1" apart from the
    // number 1, and doubles get six decimals: 12.5 is shown as 12.500000.
    struct Text {
        std::string operator()(std::monostate) const { return "(none)"; }
        std::string operator()(bool on) const { return on ? "true" : "false"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return std::to_string(number); }
        std::string operator()(const std::string& text) const { return '"' + text + '"'; }
    };
    return std::visit(Text{}, value);
}

// One call through the gate, named member (value: what a put of a view setting puts).
template <typename Call>
decltype(auto) pass(Gate& gate, Stoppable stoppable, std::string_view member, Call&& call,
                    const Value* value = nullptr) {
    // Stands before everything else: a call refused here never reaches the host, so it must
    // neither count as an answer nor appear in the record.
    if (stoppable == Stoppable::yes && gate.stop_requested()) throw Stopped();
    // Does its work in the destructor because the call can end by a return or by an exception, and
    // the put-back mark has to come down either way.
    struct Answered {
        Gate& gate;
        bool put_back;
        ~Answered() {
            if (put_back) gate.set_putting_back(false);
            // A call that fails once a stop was asked for was cut short (a busy host's refusals
            // no longer retried): the host has not answered, and still refuses for all we know.
            if (std::uncaught_exceptions() == 0 || !gate.stop_requested()) gate.answered();
        }
    } answered{gate, stoppable == Stoppable::no};
    // Raised only once answered exists, so that no exception can leave the mark standing, and
    // before the branch on the record, so that it holds with and without a log.
    if (answered.put_back) gate.set_putting_back(true);
    support_log::Record* record = gate.record();
    if (record == nullptr) return std::forward<Call>(call)();
    const auto started = support_log::Record::Clock::now();
    const std::string put = value != nullptr ? value_text(*value) : std::string();
    const auto length = [started] { return support_log::Record::Clock::now() - started; };
    try {
        // A void result cannot be kept in a variable while the record is written, hence two
        // branches. In both the entry is made after the call, so a call that throws is not first
        // logged as a success.
        if constexpr (std::is_void_v<decltype(std::forward<Call>(call)())>) {
            std::forward<Call>(call)();
            record->call(member, length(), nullptr, {}, put);
        } else {
            decltype(auto) result = std::forward<Call>(call)();
            record->call(member, length(), nullptr, {}, put);
            return result;
        }
    } catch (const HostError& error) {
        // This handler comes before the general one because only a HostError carries a code for
        // the record. The exception itself goes on unchanged.
        const std::string text = error.what();
        record->call(member, length(), &text, error.code, put);
        throw;
    } catch (const Stopped&) {
        // A stop raised inside the call is no failure of the host and stays out of the record.
        // Stopped is a std::exception too, so this clause has to stand before the next one.
        throw;
    } catch (const std::exception& error) {
        const std::string text = error.what();
        record->call(member, length(), &text, {}, put);
        throw;
    }
}

// What every gated object holds: the object behind it and the session's gate.
template <typename Inner>
struct Gated {
    // The gate is shared by all wrappers of a session, so a stop asked for once holds for each of
    // them. The members are public because unwrapped reads inner from outside.
    Gated(std::shared_ptr<Inner> inner_object, std::shared_ptr<Gate> session_gate)
        : inner(std::move(inner_object)), gate(std::move(session_gate)) {}
    template <typename Call>
    decltype(auto) call(std::string_view member, Call&& work, Stoppable stoppable = Stoppable::yes,
                        const Value* value = nullptr) {
        return pass(*gate, stoppable, member, std::forward<Call>(work), value);
    }
    std::shared_ptr<Inner> inner;
    std::shared_ptr<Gate> gate;
};

// A null stays null. Wrapped, it would look like a real object, and a caller's test for a missing
// one, such as require, would let it through.
template <typename Wrapper, typename Inner>
std::shared_ptr<Inner> wrap(std::shared_ptr<Inner> inner, const std::shared_ptr<Gate>& gate) {
    if (!inner) return nullptr;
    return std::make_shared<Wrapper>(std::move(inner), gate);
}

class GatedRectangle final : public Rectangle, public Gated<Rectangle> {
  public:
    using Gated::Gated;
    void set_geometric_bounds(const Bounds& bounds) override {
        call("Rectangle.GeometricBounds", [&] { inner->set_geometric_bounds(bounds); });
    }
    void place(const std::string& path) override {
        call("Rectangle.Place", [&] { inner->place(path); });
    }
    std::string label() override {
        return call("Rectangle.Label", [&] { return inner->label(); });
    }
    // The record's name ends in "=" to tell this put from the read of the same member.
    void set_label(const std::string& text) override {
        call("Rectangle.Label=", [&] { inner->set_label(text); });
    }
    // Never stopped: the host check's way out deletes the rectangle it added.
    void remove() override {
        call(
            "Rectangle.Delete", [&] { inner->remove(); }, Stoppable::no);
    }
};

class GatedTextFrame final : public TextFrame, public Gated<TextFrame> {
  public:
    using Gated::Gated;
    void set_geometric_bounds(const Bounds& bounds) override {
        call("TextFrame.GeometricBounds", [&] { inner->set_geometric_bounds(bounds); });
    }
    void set_contents(const std::string& text) override {
        call("TextFrame.Contents", [&] { inner->set_contents(text); });
    }
};

class GatedPage final : public Page, public Gated<Page> {
  public:
    using Gated::Gated;
    Bounds bounds() override {
        return call("Page.Bounds", [&] { return inner->bounds(); });
    }
    // The call is finished before its result is wrapped. The wrapper gives the new rectangle the
    // same gate, so its later calls can be stopped and logged as well.
    std::shared_ptr<Rectangle> add_rectangle() override {
        return wrap<GatedRectangle>(
            call("Page.Rectangles.Add", [&] { return inner->add_rectangle(); }), gate);
    }
    std::shared_ptr<TextFrame> add_text_frame() override {
        return wrap<GatedTextFrame>(
            call("Page.TextFrames.Add", [&] { return inner->add_text_frame(); }), gate);
    }
};

// The object that the host handed out behind a gated one; any other object as it is.
std::shared_ptr<Object> unwrapped(const std::shared_ptr<Object>& object) {
    // A null object matches none of the casts and comes back null. A further wrapper type that is
    // to be passed as an argument needs a line of its own here, or the backend is handed the
    // wrapper.
    if (const auto* page = dynamic_cast<GatedPage*>(object.get())) return page->inner;
    if (const auto* rectangle = dynamic_cast<GatedRectangle*>(object.get())) {
        return rectangle->inner;
    }
    if (const auto* frame = dynamic_cast<GatedTextFrame*>(object.get())) return frame->inner;
    return object;
}

class GatedViewPreferences final : public ViewPreferences, public Gated<ViewPreferences> {
  public:
    using Gated::Gated;
    Value horizontal_measurement_units() override {
        return call("ViewPreferences.HorizontalMeasurementUnits",
                    [&] { return inner->horizontal_measurement_units(); });
    }
    // The setters cannot tell a first switch from a put-back, so neither is stopped; the reads
    // are. The address of value serves only the record's text and is not kept.
    void set_horizontal_measurement_units(const Value& value) override {
        call(
            "ViewPreferences.HorizontalMeasurementUnits",
            [&] { inner->set_horizontal_measurement_units(value); }, Stoppable::no, &value);
    }
    Value vertical_measurement_units() override {
        return call("ViewPreferences.VerticalMeasurementUnits",
                    [&] { return inner->vertical_measurement_units(); });
    }
    void set_vertical_measurement_units(const Value& value) override {
        call(
            "ViewPreferences.VerticalMeasurementUnits",
            [&] { inner->set_vertical_measurement_units(value); }, Stoppable::no, &value);
    }
    Value ruler_origin() override {
        return call("ViewPreferences.RulerOrigin", [&] { return inner->ruler_origin(); });
    }
    void set_ruler_origin(const Value& value) override {
        call(
            "ViewPreferences.RulerOrigin", [&] { inner->set_ruler_origin(value); }, Stoppable::no,
            &value);
    }
    Value text_size_measurement_units() override {
        return call("ViewPreferences.TextSizeMeasurementUnits",
                    [&] { return inner->text_size_measurement_units(); });
    }
};

class GatedDocument final : public Document, public Gated<Document> {
  public:
    using Gated::Gated;
    std::shared_ptr<ViewPreferences> view_preferences() override {
        return wrap<GatedViewPreferences>(
            call("Document.ViewPreferences", [&] { return inner->view_preferences(); }), gate);
    }
    std::shared_ptr<Page> page(int number) override {
        return wrap<GatedPage>(call("Document.Pages.Item", [&] { return inner->page(number); }),
                               gate);
    }
    std::shared_ptr<Page> add_page() override {
        return wrap<GatedPage>(call("Document.Pages.Add", [&] { return inner->add_page(); }), gate);
    }
};

class GatedWindow final : public Window, public Gated<Window> {
  public:
    using Gated::Gated;
    std::shared_ptr<Page> active_page() override {
        return wrap<GatedPage>(call("Window.ActivePage", [&] { return inner->active_page(); }),
                               gate);
    }
    // unwrapped returns a plain Object, so the result is cast back to Page. For a null page the
    // cast gives null, and page itself, null as well, is passed on.
    void set_active_page(const std::shared_ptr<Page>& page) override {
        const auto original = std::dynamic_pointer_cast<Page>(unwrapped(page));
        call("Window.ActivePage=", [&] { inner->set_active_page(original ? original : page); });
    }
};

class GatedApplication final : public Application, public Gated<Application> {
  public:
    using Gated::Gated;
    int document_count() override {
        return call("Documents.Count", [&] { return inner->document_count(); });
    }
    std::shared_ptr<Document> active_document() override {
        return wrap<GatedDocument>(call("ActiveDocument", [&] { return inner->active_document(); }),
                                   gate);
    }
    std::shared_ptr<Window> active_window() override {
        return wrap<GatedWindow>(call("ActiveWindow", [&] { return inner->active_window(); }),
                                 gate);
    }
    void do_script(const std::string& script, std::int64_t language,
                   const std::vector<std::shared_ptr<Object>>& arguments) override {
        // Unwrapped in order, so the script's arguments[0] is still the first one given. This
        // makes no host call and lies outside the gated one.
        std::vector<std::shared_ptr<Object>> originals;
        originals.reserve(arguments.size());
        for (const auto& argument : arguments) originals.push_back(unwrapped(argument));
        call("DoScript", [&] { inner->do_script(script, language, originals); });
    }
};

}  // namespace

// A null app comes back as null, so a missing host can still be recognised behind the gate. Only
// the application is wrapped here; the other objects follow as its members hand them out.
std::shared_ptr<Application> gated(std::shared_ptr<Application> app, std::shared_ptr<Gate> gate) {
    return wrap<GatedApplication>(std::move(app), gate);
}

}  // namespace tavrelle::host

#include "automation/host_gate.h"

#include <exception>
#include <utility>

namespace tavrelle::host {

void Gate::refused() noexcept {
    Clock::rep expected = 0;
    Clock::rep now = Clock::now().time_since_epoch().count();
    if (now == 0) now = 1;
    refused_since_.compare_exchange_strong(expected, now);
}

Gate::Clock::duration Gate::refusing_for() const noexcept {
    const Clock::rep since = refused_since_.load();
    if (since == 0) return Clock::duration::zero();
    return Clock::now() - Clock::time_point(Clock::duration(since));
}

namespace {

enum class Stoppable { yes, no };

// One call through the gate.
template <typename Call>
decltype(auto) pass(Gate& gate, Stoppable stoppable, Call&& call) {
    if (stoppable == Stoppable::yes && gate.stop_requested()) throw Stopped();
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
    if (answered.put_back) gate.set_putting_back(true);
    return std::forward<Call>(call)();
}

// What every gated object holds: the object behind it and the session's gate.
template <typename Inner>
struct Gated {
    Gated(std::shared_ptr<Inner> inner_object, std::shared_ptr<Gate> session_gate)
        : inner(std::move(inner_object)), gate(std::move(session_gate)) {}
    template <typename Call>
    decltype(auto) call(Call&& work, Stoppable stoppable = Stoppable::yes) {
        return pass(*gate, stoppable, std::forward<Call>(work));
    }
    std::shared_ptr<Inner> inner;
    std::shared_ptr<Gate> gate;
};

template <typename Wrapper, typename Inner>
std::shared_ptr<Inner> wrap(std::shared_ptr<Inner> inner, const std::shared_ptr<Gate>& gate) {
    if (!inner) return nullptr;
    return std::make_shared<Wrapper>(std::move(inner), gate);
}

class GatedRectangle final : public Rectangle, public Gated<Rectangle> {
  public:
    using Gated::Gated;
    void set_geometric_bounds(const Bounds& bounds) override {
        call([&] { inner->set_geometric_bounds(bounds); });
    }
    void place(const std::string& path) override {
        call([&] { inner->place(path); });
    }
    std::string label() override {
        return call([&] { return inner->label(); });
    }
    void set_label(const std::string& text) override {
        call([&] { inner->set_label(text); });
    }
    // Never stopped: the host check's way out deletes the rectangle it added.
    void remove() override {
        call([&] { inner->remove(); }, Stoppable::no);
    }
};

class GatedTextFrame final : public TextFrame, public Gated<TextFrame> {
  public:
    using Gated::Gated;
    void set_geometric_bounds(const Bounds& bounds) override {
        call([&] { inner->set_geometric_bounds(bounds); });
    }
    void set_contents(const std::string& text) override {
        call([&] { inner->set_contents(text); });
    }
};

class GatedPage final : public Page, public Gated<Page> {
  public:
    using Gated::Gated;
    Bounds bounds() override {
        return call([&] { return inner->bounds(); });
    }
    std::shared_ptr<Rectangle> add_rectangle() override {
        return wrap<GatedRectangle>(call([&] { return inner->add_rectangle(); }), gate);
    }
    std::shared_ptr<TextFrame> add_text_frame() override {
        return wrap<GatedTextFrame>(call([&] { return inner->add_text_frame(); }), gate);
    }
};

// The object that the host handed out behind a gated one; any other object as it is.
std::shared_ptr<Object> unwrapped(const std::shared_ptr<Object>& object) {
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
        return call([&] { return inner->horizontal_measurement_units(); });
    }
    void set_horizontal_measurement_units(const Value& value) override {
        call([&] { inner->set_horizontal_measurement_units(value); }, Stoppable::no);
    }
    Value vertical_measurement_units() override {
        return call([&] { return inner->vertical_measurement_units(); });
    }
    void set_vertical_measurement_units(const Value& value) override {
        call([&] { inner->set_vertical_measurement_units(value); }, Stoppable::no);
    }
    Value ruler_origin() override {
        return call([&] { return inner->ruler_origin(); });
    }
    void set_ruler_origin(const Value& value) override {
        call([&] { inner->set_ruler_origin(value); }, Stoppable::no);
    }
    Value text_size_measurement_units() override {
        return call([&] { return inner->text_size_measurement_units(); });
    }
};

class GatedDocument final : public Document, public Gated<Document> {
  public:
    using Gated::Gated;
    std::shared_ptr<ViewPreferences> view_preferences() override {
        return wrap<GatedViewPreferences>(call([&] { return inner->view_preferences(); }), gate);
    }
    std::shared_ptr<Page> page(int number) override {
        return wrap<GatedPage>(call([&] { return inner->page(number); }), gate);
    }
    std::shared_ptr<Page> add_page() override {
        return wrap<GatedPage>(call([&] { return inner->add_page(); }), gate);
    }
};

class GatedWindow final : public Window, public Gated<Window> {
  public:
    using Gated::Gated;
    std::shared_ptr<Page> active_page() override {
        return wrap<GatedPage>(call([&] { return inner->active_page(); }), gate);
    }
    void set_active_page(const std::shared_ptr<Page>& page) override {
        const auto original = std::dynamic_pointer_cast<Page>(unwrapped(page));
        call([&] { inner->set_active_page(original ? original : page); });
    }
};

class GatedApplication final : public Application, public Gated<Application> {
  public:
    using Gated::Gated;
    int document_count() override {
        return call([&] { return inner->document_count(); });
    }
    std::shared_ptr<Document> active_document() override {
        return wrap<GatedDocument>(call([&] { return inner->active_document(); }), gate);
    }
    std::shared_ptr<Window> active_window() override {
        return wrap<GatedWindow>(call([&] { return inner->active_window(); }), gate);
    }
    void do_script(const std::string& script, std::int64_t language,
                   const std::vector<std::shared_ptr<Object>>& arguments) override {
        std::vector<std::shared_ptr<Object>> originals;
        originals.reserve(arguments.size());
        for (const auto& argument : arguments) originals.push_back(unwrapped(argument));
        call([&] { inner->do_script(script, language, originals); });
    }
};

}  // namespace

std::shared_ptr<Application> gated(std::shared_ptr<Application> app, std::shared_ptr<Gate> gate) {
    return wrap<GatedApplication>(std::move(app), gate);
}

}  // namespace tavrelle::host

/*
 * Implements the host interfaces over COM automation, with members addressed by name. A wrapper
 * holds one IDispatch, turns its calls into property reads, property writes and method calls, and
 * wraps a returned object in the class for its kind. Control enters at com_application_of and goes
 * on from the application to documents and windows, then to pages and their frames. View
 * preference settings pass through value_from_variant and variant_from_value, which map between
 * VARIANT and Value. Results of the wrong kind are reported as HostError.
 */
#include "automation/com/com_host_win.h"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "automation/com/dispatch_win.h"
#include "automation/host_texts.h"

namespace tavrelle::host {

namespace {

// What the backend's objects share: the dispatch they stand for, which DoScript and ActivePage
// hand back to the host.
class ComObject {
  public:
    explicit ComObject(ComPtr<IDispatch> object) : object_(std::move(object)) {}
    virtual ~ComObject() = default;
    // Borrowed: the reference stays with this object, so the pointer may be used only while the
    // object lives, unless the user takes a reference of its own.
    IDispatch* dispatch() const { return object_.get(); }

  protected:
    IDispatch* object() const { return object_.get(); }

  private:
    ComPtr<IDispatch> object_;
};

// An empty pointer gives null instead of a wrapper around nothing, so the wrappers made here can
// use their dispatch without a check.
template <typename T>
std::shared_ptr<T> wrap(ComPtr<IDispatch> object) {
    if (!object) return nullptr;
    return std::make_shared<T>(std::move(object));
}

// For members that have to be there, such as the collections: where wrap would give null, a
// missing object is an error here that names the member.
ComPtr<IDispatch> child(IDispatch* object, std::wstring_view member) {
    ComPtr<IDispatch> result = dispatch_of(get_property(object, member), member);
    if (!result) throw HostError(no_object_text(wide_to_utf8(member)));
    return result;
}

// The cast goes sideways, from the interface to the ComObject base of the same object. It gives
// null for a null pointer, for an object of another backend and for a class here that does not
// derive from ComObject, so all of these throw. The text in what says which call was refused.
IDispatch* dispatch_of_object(const Object* object, std::string_view what) {
    const auto* com_object = dynamic_cast<const ComObject*>(object);
    if (com_object == nullptr)
        throw HostError(std::string(what) + ": このホストのオブジェクトではありません。");
    return com_object->dispatch();
}

// Takes the 32-bit type whenever the value fits: 2147483647 goes out as VT_I4 and 2147483648 as
// VT_I8.
Variant variant_from_long(std::int64_t value) {
    if (value >= std::numeric_limits<LONG>::min() && value <= std::numeric_limits<LONG>::max()) {
        return Variant::from_i4(static_cast<LONG>(value));
    }
    return Variant::from_i8(value);
}

// GeometricBounds as the host takes them: a list of four numbers.
void put_geometric_bounds(IDispatch* object, const Bounds& bounds) {
    SafeArray list(bounds.size());
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        list.set(i, Variant::from_double(bounds[i]).get());
    }
    // The array is moved into the argument, so it has to be filled before this.
    put_property(object, L"GeometricBounds", Variant::from_array(std::move(list)));
}

class ComRectangle final : public Rectangle, public ComObject {
  public:
    using ComObject::ComObject;

    void set_geometric_bounds(const Bounds& bounds) override {
        put_geometric_bounds(object(), bounds);
    }

    void place(const std::string& path) override {
        // Kept in a variable because call_method is given its address; it must live until the call
        // returns.
        const Variant file = Variant::from_string(utf8_to_wide(path));
        call_method(object(), L"Place", {&file});
    }

    std::string label() override {
        const Variant label = get_property(object(), L"Label");
        // A label that was never given a value may arrive as VT_EMPTY and reads as empty text; a
        // type other than that or a string is an error.
        if (label.type() == VT_EMPTY) return {};
        if (label.type() != VT_BSTR) throw HostError("Label: 文字列ではありません。");
        return wide_to_utf8(view_of(label.get().bstrVal));
    }

    void set_label(const std::string& text) override {
        put_property(object(), L"Label", Variant::from_string(utf8_to_wide(text)));
    }

    void remove() override { call_method(object(), L"Delete"); }
};

class ComTextFrame final : public TextFrame, public ComObject {
  public:
    using ComObject::ComObject;

    void set_geometric_bounds(const Bounds& bounds) override {
        put_geometric_bounds(object(), bounds);
    }

    void set_contents(const std::string& text) override {
        put_property(object(), L"Contents", Variant::from_string(utf8_to_wide(text)));
    }
};

class ComPage final : public Page, public ComObject {
  public:
    using ComObject::ComObject;

    Bounds bounds() override {
        const std::vector<Variant> elements =
            elements_of(get_property(object(), L"Bounds"), L"Bounds");
        // Checked before the loop, which indexes as many elements as Bounds holds.
        if (elements.size() != 4) throw HostError(std::string(BOUNDS_NOT_FOUR_NUMBERS_TEXT));
        Bounds bounds{};
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            bounds[i] = number_of(elements[i].get(), L"Bounds");
        }
        return bounds;
    }

    // Works in two steps: fetches the page's collection, then calls Add on it and wraps what that
    // returns. A missing collection throws in child, while an empty result of Add becomes null in
    // wrap.
    std::shared_ptr<Rectangle> add_rectangle() override {
        const ComPtr<IDispatch> rectangles = child(object(), L"Rectangles");
        return wrap<ComRectangle>(dispatch_of(call_method(rectangles.get(), L"Add"), L"Add"));
    }

    std::shared_ptr<TextFrame> add_text_frame() override {
        const ComPtr<IDispatch> text_frames = child(object(), L"TextFrames");
        return wrap<ComTextFrame>(dispatch_of(call_method(text_frames.get(), L"Add"), L"Add"));
    }
};

// Remembers the raw VARIANT of each setting it read, so that a caller who changes the units and
// later restores them gives the host back what it had. The memory belongs to this wrapper, and
// view_preferences makes a new one on each call, so reading and restoring must go through the same
// object.
class ComViewPreferences final : public ViewPreferences {
  public:
    explicit ComViewPreferences(ComPtr<IDispatch> object) : object_(std::move(object)) {}

    Value horizontal_measurement_units() override { return read(HORIZONTAL); }
    void set_horizontal_measurement_units(const Value& value) override { write(HORIZONTAL, value); }
    Value vertical_measurement_units() override { return read(VERTICAL); }
    void set_vertical_measurement_units(const Value& value) override { write(VERTICAL, value); }
    Value ruler_origin() override { return read(RULER_ORIGIN); }
    void set_ruler_origin(const Value& value) override { write(RULER_ORIGIN, value); }
    Value text_size_measurement_units() override {
        // Not remembered like the others, as this setting has no setter here.
        return value_from_variant(get_property(object_.get(), L"TextSizeMeasurementUnits").get());
    }

  private:
    // The values index both NAMES and last_read_, so their order must match the names below.
    enum Setting { HORIZONTAL, VERTICAL, RULER_ORIGIN };
    static constexpr std::array<std::wstring_view, 3> NAMES = {
        L"HorizontalMeasurementUnits", L"VerticalMeasurementUnits", L"RulerOrigin"};

    Value read(Setting setting) {
        // Converted before it is stored: for an unsupported type the conversion throws, and
        // last_read_ keeps its earlier value.
        Variant raw = get_property(object_.get(), NAMES[setting]);
        Value value = value_from_variant(raw.get());
        last_read_[setting] = std::move(raw);
        return value;
    }

    // A value put back as read goes back as the very VARIANT read (VT_I2 stays VT_I2, VT_I8 stays
    // VT_I8), which the mapping alone could not promise.
    void write(Setting setting, const Value& value) {
        // Writing does not touch last_read_. If 5 was read as VT_I2, then writing 6 sends a VT_I4,
        // and writing 5 afterwards still sends the VT_I2 first read. The comparison includes the
        // kind of value, so the double 5.0 does not match the integer 5 and is sent as a double.
        const std::optional<Variant>& last = last_read_[setting];
        if (last && value_from_variant(last->get()) == value) {
            put_property(object_.get(), NAMES[setting], *last);
        } else {
            put_property(object_.get(), NAMES[setting], variant_from_value(value));
        }
    }

    ComPtr<IDispatch> object_;
    std::array<std::optional<Variant>, 3> last_read_;
};

// Keeps its dispatch to itself instead of deriving from ComObject, as the window, the view
// preferences and the application do, so none of these can be an argument of do_script.
class ComDocument final : public Document {
  public:
    explicit ComDocument(ComPtr<IDispatch> object) : object_(std::move(object)) {}

    std::shared_ptr<ViewPreferences> view_preferences() override {
        return wrap<ComViewPreferences>(child(object_.get(), L"ViewPreferences"));
    }

    std::shared_ptr<Page> page(int number) override {
        const ComPtr<IDispatch> pages = child(object_.get(), L"Pages");
        // The number goes to Item as it was given, with no shift of the index.
        const Variant index = Variant::from_i4(number);
        return wrap<ComPage>(dispatch_of(call_method(pages.get(), L"Item", {&index}), L"Item"));
    }

    std::shared_ptr<Page> add_page() override {
        const ComPtr<IDispatch> pages = child(object_.get(), L"Pages");
        return wrap<ComPage>(dispatch_of(call_method(pages.get(), L"Add"), L"Add"));
    }

  private:
    ComPtr<IDispatch> object_;
};

class ComWindow final : public Window {
  public:
    explicit ComWindow(ComPtr<IDispatch> object) : object_(std::move(object)) {}

    std::shared_ptr<Page> active_page() override {
        return wrap<ComPage>(
            dispatch_of(get_property(object_.get(), L"ActivePage"), L"ActivePage"));
    }

    void set_active_page(const std::shared_ptr<Page>& page) override {
        // Taken before the host is called, so a null page or one of another backend throws and
        // leaves the active page as it was.
        IDispatch* shown = dispatch_of_object(page.get(), "ActivePage");
        put_property(object_.get(), L"ActivePage", Variant::from_dispatch(shown));
    }

  private:
    ComPtr<IDispatch> object_;
};

class ComApplication final : public Application {
  public:
    explicit ComApplication(ComPtr<IDispatch> object) : object_(std::move(object)) {}

    int document_count() override {
        const ComPtr<IDispatch> documents = child(object_.get(), L"Documents");
        const double count = number_of(get_property(documents.get(), L"Count").get(), L"Count");
        // Written as a negation so that NaN fails too, since its comparisons are false. Converting
        // NaN or a number beyond int's range to int would be undefined behaviour.
        if (!(count >= 0 && count <= std::numeric_limits<int>::max())) {
            throw HostError("Count: ドキュメント数として読めない値です。");
        }
        return static_cast<int>(count);
    }

    // When the property yields no object the result is null, not an error as with the collections
    // fetched through child, so callers have to test it.
    std::shared_ptr<Document> active_document() override {
        return wrap<ComDocument>(
            dispatch_of(get_property(object_.get(), L"ActiveDocument"), L"ActiveDocument"));
    }

    std::shared_ptr<Window> active_window() override {
        return wrap<ComWindow>(
            dispatch_of(get_property(object_.get(), L"ActiveWindow"), L"ActiveWindow"));
    }

    void do_script(const std::string& script, std::int64_t language,
                   const std::vector<std::shared_ptr<Object>>& arguments) override {
        // The arguments are all converted before the host is called, so one unsuitable object
        // throws and the script does not run at all. With no arguments the host still gets an
        // array, an empty one.
        SafeArray list(arguments.size());
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            list.set(
                i,
                Variant::from_dispatch(dispatch_of_object(arguments[i].get(), "DoScript")).get());
        }
        const Variant text = Variant::from_string(utf8_to_wide(script));
        // Goes through variant_from_long, so a language code within 32 bits is sent as VT_I4
        // although the parameter is 64 bits wide.
        const Variant script_language = variant_from_long(language);
        const Variant list_argument = Variant::from_array(std::move(list));
        call_method(object_.get(), L"DoScript", {&text, &script_language, &list_argument});
    }

  private:
    ComPtr<IDispatch> object_;
};

}  // namespace

// A null dispatch gives a null application.
std::shared_ptr<Application> com_application_of(ComPtr<IDispatch> application) {
    return wrap<ComApplication>(std::move(application));
}

// Integers of the listed widths all become std::int64_t and VT_R4 becomes a double, so the
// original VARTYPE is lost; ComViewPreferences keeps the raw VARIANT for that reason. A type
// without a case, including a value passed by reference (VT_BYREF), throws with its number.
Value value_from_variant(const VARIANT& value) {
    switch (value.vt) {
        case VT_EMPTY:
            return std::monostate{};
        case VT_BOOL:
            // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE and any other value
            // counts as true.
            return value.boolVal != VARIANT_FALSE;
        case VT_I4:
            return std::int64_t{value.lVal};
        case VT_I8:
            return std::int64_t{value.llVal};
        case VT_I1:
            return std::int64_t{value.cVal};
        case VT_I2:
            return std::int64_t{value.iVal};
        case VT_INT:
            return std::int64_t{value.intVal};
        case VT_UI1:
            return std::int64_t{value.bVal};
        case VT_UI2:
            return std::int64_t{value.uiVal};
        case VT_UI4:
            // The largest value, 4294967295, fits in the signed 64-bit result, so it stays
            // positive.
            return std::int64_t{value.ulVal};
        case VT_UINT:
            return std::int64_t{value.uintVal};
        case VT_R8:
            return value.dblVal;
        case VT_R4:
            return double{value.fltVal};
        case VT_BSTR:
            return wide_to_utf8(view_of(value.bstrVal));
        default:
            throw HostError("設定値の型（VARTYPE " + std::to_string(value.vt) +
                            "）には対応していません。");
    }
}

// Keeps the value but not always the type: 5 read as VT_I2 comes out as VT_I4. An empty Value
// becomes an empty VARIANT, as in the other direction.
Variant variant_from_value(const Value& value) {
    struct ToVariant {
        Variant operator()(std::monostate) const { return Variant(); }
        Variant operator()(bool flag) const { return Variant::from_bool(flag); }
        Variant operator()(std::int64_t number) const { return variant_from_long(number); }
        Variant operator()(double number) const { return Variant::from_double(number); }
        Variant operator()(const std::string& text) const {
            return Variant::from_string(utf8_to_wide(text));
        }
    };
    return std::visit(ToVariant{}, value);
}

}  // namespace tavrelle::host

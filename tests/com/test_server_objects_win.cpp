/*
 * Builds the dispatch objects that a COM client walks through, from the application down to pages,
 * rectangles and text frames, and lets the fake host of one world do their work. Arguments are
 * first checked for their exact VARIANT type and converted, then the fake's method runs and may
 * throw, and last the world stores the argument as it arrived where a test wants to see it.
 * Handlers hold the world by reference, so it must outlive the COM objects. A new rectangle or
 * text frame needs its number in the world before its object is built.
 */
#include "test_server_objects_win.h"

#include <utility>

#include "automation/com/com_host_win.h"

namespace tavrelle::test_server {

namespace {

// The server is strict about what arrives: each member takes the one VARIANT type that the host's
// object model uses, so a client that sends anything else fails here.

const VARIANT& argument(const Arguments& arguments, std::size_t count, std::size_t index) {
    // The count must match exactly, so a missing or an extra argument fails before any is read.
    // index must lie below count.
    if (arguments.size() != count) throw BadArgument{};
    return *arguments[index];
}

// Nothing is coerced: a VT_I2, or a VT_R8 holding 3.0, is refused although VariantChangeType could
// convert it.
LONG integer(const VARIANT& value) {
    if (value.vt != VT_I4) throw BadArgument{};
    return value.lVal;
}

// The result is a copy, because the BSTR still belongs to the caller.
std::wstring text(const VARIANT& value) {
    if (value.vt != VT_BSTR) throw BadArgument{};
    return std::wstring(host::view_of(value.bstrVal));
}

// Takes a one-dimensional array of VARIANTs passed by value. The loop follows the array's own
// bounds, so one that runs from 1 to 4 gives four elements just as one from 0 to 3 does; upper
// below lower gives an empty list.
std::vector<Variant> list(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_VARIANT) || value.parray == nullptr ||
        SafeArrayGetDim(value.parray) != 1) {
        throw BadArgument{};
    }
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    std::vector<Variant> elements;
    for (LONG index = lower; index <= upper; ++index) {
        Variant element;
        // SafeArrayGetElement copies the element, so the list stays valid after the client frees
        // its array.
        if (FAILED(SafeArrayGetElement(value.parray, &index, element.put()))) throw BadArgument{};
        elements.push_back(std::move(element));
    }
    return elements;
}

// Needs exactly four VT_R8 elements; a whole number sent as VT_I4 is refused as well.
host::Bounds four_numbers(const VARIANT& value) {
    const std::vector<Variant> elements = list(value);
    if (elements.size() != 4) throw BadArgument{};
    host::Bounds bounds{};
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        if (elements[i].type() != VT_R8) throw BadArgument{};
        bounds[i] = elements[i].get().dblVal;
    }
    return bounds;
}

// Goes from the client's dispatch pointer back to the host object behind it, so that the fake
// receives its own objects and not COM wrappers.
std::shared_ptr<host::Object> object(const VARIANT& value) {
    if (value.vt != VT_DISPATCH) throw BadArgument{};
    return identity_of(value.pdispVal);
}

Variant copy_of(const VARIANT& value) {
    Variant copy;
    if (FAILED(VariantCopy(copy.put(), const_cast<VARIANT*>(&value)))) throw BadArgument{};
    return copy;
}

Variant hand_out(const ComPtr<IDispatch>& object) {
    return Variant::from_dispatch(object.get());
}

Variant make_page(World& world, std::shared_ptr<host::Page> page);

// The rectangle must already be in rectangle_numbers: at() throws for an unknown one. The number
// is read once here and captured, so Place can file the path without another lookup.
Variant make_rectangle(World& world, std::shared_ptr<host::Rectangle> rectangle) {
    const int number = world.rectangle_numbers.at(rectangle.get());
    // Bound before the shared_ptr is moved into the new object. The handlers keep this plain
    // reference, and the object's ownership of the rectangle keeps it valid.
    host::Rectangle& model = *rectangle;
    // Each member gives its name, then its getter, its setter and its call handler; an empty pair
    // of braces stands for a use that the member does not offer. GeometricBounds can thus be put
    // but not read.
    return hand_out(make_object(
        {
            {L"GeometricBounds",
             {},
             [&model](const VARIANT& value) { model.set_geometric_bounds(four_numbers(value)); },
             {}},
            {L"Place",
             {},
             {},
             [&world, &model, number](const Arguments& arguments) {
                 const std::wstring path = text(argument(arguments, 1, 0));
                 model.place(host::wide_to_utf8(path));
                 // Stored after place has returned, so a call that the fake makes fail leaves no
                 // path behind. The wide string is kept as it came, not after a trip through
                 // UTF-8.
                 world.placed_paths[number] = path;
                 return Variant();
             }},
            {L"Label",
             [&model] { return Variant::from_string(host::utf8_to_wide(model.label())); },
             [&model](const VARIANT& value) { model.set_label(host::wide_to_utf8(text(value))); },
             {}},
            {L"Delete",
             {},
             {},
             [&model](const Arguments& arguments) {
                 if (!arguments.empty()) throw BadArgument{};
                 model.remove();
                 return Variant();
             }},
        },
        std::move(rectangle)));
}

Variant make_text_frame(World& world, std::shared_ptr<host::TextFrame> text_frame) {
    const int number = world.text_frame_numbers.at(text_frame.get());
    host::TextFrame& model = *text_frame;
    return hand_out(make_object(
        {
            {L"GeometricBounds",
             {},
             [&model](const VARIANT& value) { model.set_geometric_bounds(four_numbers(value)); },
             {}},
            {L"Contents",
             {},
             [&world, &model, number](const VARIANT& value) {
                 const std::wstring contents = text(value);
                 model.set_contents(host::wide_to_utf8(contents));
                 // As with Place, a failed set_contents leaves the earlier text in the map.
                 world.text_contents[number] = contents;
             },
             {}},
        },
        std::move(text_frame)));
}

Variant make_page(World& world, std::shared_ptr<host::Page> page) {
    // A missing page becomes a VT_DISPATCH holding null, which a client sees as no object, and not
    // as an error.
    if (!page) return Variant::from_dispatch(nullptr);
    host::Page& model = *page;
    // The two collections are built once for each page object and captured by its getters, so
    // reading TextFrames twice gives the same collection. They refer to the page without owning
    // it, which works because the fake keeps its pages.
    const ComPtr<IDispatch> text_frames = make_object({
        {L"Add",
         {},
         {},
         [&world, &model](const Arguments& arguments) {
             if (!arguments.empty()) throw BadArgument{};
             std::shared_ptr<host::TextFrame> text_frame = model.add_text_frame();
             // The list already holds the new frame, so the first one gets number 1. The entry
             // must exist before make_text_frame looks it up.
             world.text_frame_numbers[text_frame.get()] =
                 static_cast<int>(world.host.text_frames().size());
             return make_text_frame(world, std::move(text_frame));
         }},
    });
    const ComPtr<IDispatch> rectangles = make_object({
        {L"Add",
         {},
         {},
         [&world, &model](const Arguments& arguments) {
             if (!arguments.empty()) throw BadArgument{};
             std::shared_ptr<host::Rectangle> rectangle = model.add_rectangle();
             // The number is the count of records, deleted ones included, so it is not used again
             // after a Delete. Assigning through [] also replaces an old entry if a new rectangle
             // lands at the address of a freed one.
             world.rectangle_numbers[rectangle.get()] =
                 static_cast<int>(world.host.rectangles().size());
             return make_rectangle(world, std::move(rectangle));
         }},
    });
    return hand_out(make_object(
        {
            {L"Bounds",
             [&model] {
                 // Asked once and then copied, since every call on the fake counts and shows in
                 // its trace.
                 const host::Bounds bounds = model.bounds();
                 host::SafeArray array(bounds.size());
                 for (std::size_t i = 0; i < bounds.size(); ++i) {
                     array.set(i, Variant::from_double(bounds[i]).get());
                 }
                 return Variant::from_array(std::move(array));
             },
             {},
             {}},
            {L"Rectangles", [rectangles] { return hand_out(rectangles); }, {}, {}},
            {L"TextFrames", [text_frames] { return hand_out(text_frames); }, {}, {}},
        },
        std::move(page)));
}

Variant make_view_preferences(World& world, std::shared_ptr<host::ViewPreferences> preferences) {
    host::ViewPreferences& model = *preferences;
    using Get = host::Value (host::ViewPreferences::*)();
    using Put = void (host::ViewPreferences::*)(const host::Value&);
    // Makes the member for one setting. The getter calls the fake so that the read is counted and
    // can fail, drops the result and returns the stored VARIANT, because the fake's value no
    // longer tells VT_I4 from VT_I8.
    const auto member = [&world, &model](std::wstring name, std::size_t index, Get get, Put put) {
        return Member{std::move(name),
                      [&world, &model, index, get] {
                          (model.*get)();
                          return world.view[index];
                      },
                      [&world, &model, index, put](const VARIANT& value) {
                          (model.*put)(setting_value(value));
                          // Comes after the fake's setter, so a put that fails leaves the old
                          // VARIANT in place.
                          world.view[index] = copy_of(value);
                      },
                      {}};
    };
    return hand_out(make_object(
        {
            member(L"HorizontalMeasurementUnits", 0,
                   &host::ViewPreferences::horizontal_measurement_units,
                   &host::ViewPreferences::set_horizontal_measurement_units),
            member(L"VerticalMeasurementUnits", 1,
                   &host::ViewPreferences::vertical_measurement_units,
                   &host::ViewPreferences::set_vertical_measurement_units),
            member(L"RulerOrigin", 2, &host::ViewPreferences::ruler_origin,
                   &host::ViewPreferences::set_ruler_origin),
            {L"TextSizeMeasurementUnits",
             [&model] { return host::variant_from_value(model.text_size_measurement_units()); },
             {},
             {}},
        },
        nullptr));
}

Variant make_document(World& world, std::shared_ptr<host::Document> document) {
    host::Document& model = *document;
    const ComPtr<IDispatch> pages = make_object({
        {L"Item",
         {},
         {},
         [&world, &model](const Arguments& arguments) {
             // A page that the fake does not return goes out as a null object through make_page.
             return make_page(world, model.page(integer(argument(arguments, 1, 0))));
         }},
        {L"Add",
         {},
         {},
         [&world, &model](const Arguments& arguments) {
             if (!arguments.empty()) throw BadArgument{};
             return make_page(world, model.add_page());
         }},
    });
    return hand_out(make_object({
        {L"ViewPreferences",
         [&world, document] { return make_view_preferences(world, document->view_preferences()); },
         {},
         {}},
        {L"Pages", [pages] { return hand_out(pages); }, {}, {}},
    }));
}

// Both handlers capture the shared_ptr itself, which keeps the window alive as long as the object
// that holds them.
Variant make_window(World& world, std::shared_ptr<host::Window> window) {
    return hand_out(make_object({
        {L"ActivePage",
         [&world, window] { return make_page(world, window->active_page()); },
         [window](const VARIANT& value) {
             // For an object that is not a page the cast gives null, and that null is passed on to
             // the fake.
             window->set_active_page(std::dynamic_pointer_cast<host::Page>(object(value)));
         },
         {}},
    }));
}

}  // namespace

// Kept apart from the backend's own mapping on purpose: the server is the check on that one.
host::Value setting_value(const VARIANT& value) {
    // VT_I4 and VT_I8 both become a 64-bit integer, so 5 in either type gives the same value,
    // while a VT_R8 of 5.0 stays a double.
    switch (value.vt) {
        case VT_EMPTY:
            return std::monostate{};
        case VT_BOOL:
            // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and not for 1.
            return value.boolVal != VARIANT_FALSE;
        case VT_I4:
            return std::int64_t{value.lVal};
        case VT_I8:
            return std::int64_t{value.llVal};
        case VT_R8:
            return value.dblVal;
        case VT_BSTR:
            return host::wide_to_utf8(host::view_of(value.bstrVal));
        default:
            throw BadArgument{};
    }
}

// Documents is one shared collection, while ActiveDocument and ActiveWindow ask the fake and build
// a new object on each read.
ComPtr<IDispatch> make_application(World& world) {
    host::FakeHost& fake = world.host;
    const ComPtr<IDispatch> documents = make_object({
        {L"Count", [&fake] { return Variant::from_i4(fake.document_count()); }, {}, {}},
    });
    return make_object({
        {L"Documents", [documents] { return hand_out(documents); }, {}, {}},
        {L"ActiveDocument",
         [&world] { return make_document(world, world.host.active_document()); },
         {},
         {}},
        {L"ActiveWindow",
         [&world] {
             std::shared_ptr<host::Window> window = world.host.active_window();
             return window ? make_window(world, std::move(window))
                           : Variant::from_dispatch(nullptr);
         },
         {},
         {}},
        {L"DoScript",
         {},
         {},
         [&fake](const Arguments& arguments) {
             // Expects the script, its language and an array of objects, in that order. All three
             // are converted before do_script runs, so a bad argument does not reach the fake; an
             // empty array gives a script without objects.
             const std::wstring script = text(argument(arguments, 3, 0));
             const LONG language = integer(argument(arguments, 3, 1));
             std::vector<std::shared_ptr<host::Object>> objects;
             for (const Variant& element : list(argument(arguments, 3, 2))) {
                 objects.push_back(object(element.get()));
             }
             fake.do_script(host::wide_to_utf8(script), language, objects);
             return Variant();
         }},
    });
}

}  // namespace tavrelle::test_server

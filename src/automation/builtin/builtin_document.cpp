/*
 * Keeps the built-in host's document in memory: the unit preferences, the pages and the order in
 * which frames are stacked on them. Ownership runs downwards from document to pages to frames,
 * while pages and frames point back weakly and get the document through BuiltinDocument::lock.
 * Values that can be refused are checked before anything is stored, so a thrown HostError leaves
 * the model as it was. Adding a page or frame and turning the page end in changed(), once the new
 * state is complete.
 */
#include "automation/builtin/builtin_document.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QString>

#include "automation/builtin/builtin_text_frame.h"
#include "automation/builtin/host_text.h"

namespace tavrelle::host {

namespace {

// Accepts only the std::int64_t alternative; a Value holding anything else is refused, not
// converted.
std::int64_t enumeration_code(const Value& value, const char* member) {
    if (const auto* code = std::get_if<std::int64_t>(&value)) return *code;
    throw host_error(
        QStringLiteral("%1: 列挙値（整数）を指定してください。").arg(QString::fromLatin1(member)));
}

double mm_per_unit(const Value& value, const char* member) {
    switch (const std::int64_t code = enumeration_code(value, member)) {
        case UNIT_INCHES:
            return MM_PER_INCH;
        case UNIT_MILLIMETERS:
            return 1.0;
        case UNIT_POINTS:
            return MM_PER_POINT;
        default:
            throw host_error(QStringLiteral("%1: 不明な単位コード %2 です。")
                                 .arg(QString::fromLatin1(member))
                                 .arg(code));
    }
}

}  // namespace

// ---- view preferences ----

void BuiltinViewPreferences::set_horizontal_measurement_units(const Value& value) {
    // The factor comes first because mm_per_unit throws for a bad value; the code and its factor
    // then change together, and std::get cannot fail after that check.
    horizontal_mm_ = mm_per_unit(value, "HorizontalMeasurementUnits");
    horizontal_ = std::get<std::int64_t>(value);
}

void BuiltinViewPreferences::set_vertical_measurement_units(const Value& value) {
    vertical_mm_ = mm_per_unit(value, "VerticalMeasurementUnits");
    vertical_ = std::get<std::int64_t>(value);
}

void BuiltinViewPreferences::set_ruler_origin(const Value& value) {
    const std::int64_t code = enumeration_code(value, "RulerOrigin");
    // Pages are single, so the page and the spread origin are the same point.
    if (code != ORIGIN_PAGE && code != ORIGIN_SPREAD)
        throw host_error(QStringLiteral("RulerOrigin: 不明な原点コード %1 です。").arg(code));
    origin_ = code;
}

// ---- page ----

BuiltinPage::BuiltinPage(std::weak_ptr<BuiltinDocument> document)
    : document_(std::move(document)) {}

// Height comes before width, each divided by its own axis's factor: A4 with vertical inches and
// horizontal millimetres gives {0, 0, 297 / 25.4 ≈ 11.69, 210}.
Bounds BuiltinPage::bounds() {
    const auto document = BuiltinDocument::lock(document_);
    const auto& units = document->units();
    return {0.0, 0.0, document->height_mm() / units.vertical_mm_per_unit(),
            document->width_mm() / units.horizontal_mm_per_unit()};
}

std::shared_ptr<Rectangle> BuiltinPage::add_rectangle() {
    return add_frame();
}

bool BuiltinPage::remove_frame(const BuiltinFrame* frame) {
    const auto found = std::find_if(frames_.begin(), frames_.end(),
                                    [frame](const auto& each) { return each.get() == frame; });
    if (found == frames_.end()) return false;
    // Finds the removed frame's entry among the mixed ones. With stacked_texts_ {false, true,
    // false} and frames_[1] removed, left starts at 1, the first false lowers it to 0, the true is
    // skipped without counting, and the last false is erased.
    std::ptrdiff_t left = found - frames_.begin();
    for (auto kind = stacked_texts_.begin(); kind != stacked_texts_.end(); ++kind) {
        if (!*kind && left-- == 0) {
            stacked_texts_.erase(kind);
            break;
        }
    }
    frames_.erase(found);
    return true;
}

std::shared_ptr<BuiltinFrame> BuiltinPage::add_frame() {
    // Locking first means a closed document throws before either vector grows; the two must grow
    // together.
    const auto document = BuiltinDocument::lock(document_);
    frames_.push_back(std::make_shared<BuiltinFrame>(document_));
    stacked_texts_.push_back(false);
    // The count rises before the frame is stamped: with 4 changes all exported, the new frame gets
    // 5 and so counts as unexported.
    document->mark_unexported();
    frames_.back()->set_added_at(document->frame_changes());
    document->changed();
    return frames_.back();
}

// Does not raise the frame count, so text frames alone never make has_unexported_frames true.
std::shared_ptr<TextFrame> BuiltinPage::add_text_frame() {
    const auto document = BuiltinDocument::lock(document_);
    text_frames_.push_back(std::make_shared<BuiltinTextFrame>(document_));
    stacked_texts_.push_back(true);
    document->changed();
    return text_frames_.back();
}

// ---- document ----

bool BuiltinDocument::has_unexported_frames() const {
    // Asks the frames still present instead of comparing counters, so deleted ones drop out. If an
    // export took in 5 changes and a frame was added meanwhile as number 6, 6 > 5 keeps it
    // unexported.
    return std::any_of(pages_.begin(), pages_.end(), [this](const auto& page) {
        return std::any_of(page->frames().begin(), page->frames().end(), [this](const auto& frame) {
            return frame->added_at() > exported_changes_;
        });
    });
}

BuiltinDocument::BuiltinDocument(double width_mm, double height_mm,
                                 std::shared_ptr<ChangeHub> changes)
    : width_mm_(width_mm),
      height_mm_(height_mm),
      changes_(std::move(changes)),
      view_preferences_(std::make_shared<BuiltinViewPreferences>()) {}

std::shared_ptr<BuiltinDocument> BuiltinDocument::create(double width_mm, double height_mm,
                                                         std::shared_ptr<ChangeHub> changes) {
    const auto acceptable = [](double side) {
        // The small tolerance admits a limit size that unit conversion has rounded slightly past
        // the bound.
        return std::isfinite(side) && side >= MIN_SIDE_MM - 1e-9 && side <= MAX_SIDE_MM + 1e-9;
    };
    if (!acceptable(width_mm) || !acceptable(height_mm))
        throw host_error(QStringLiteral("ページサイズが範囲外です: %1 × %2 mm（%3〜%4 mm）")
                             .arg(number_text(width_mm), number_text(height_mm),
                                  number_text(MIN_SIDE_MM), number_text(MAX_SIDE_MM)));
    std::shared_ptr<BuiltinDocument> document(
        new BuiltinDocument(width_mm, height_mm, std::move(changes)));
    // The page needs a weak pointer to its document, which exists only once a shared_ptr owns it,
    // so the constructor cannot add it. This first page also makes the initial active index 0
    // valid.
    document->pages_.push_back(std::make_shared<BuiltinPage>(document));
    return document;
}

void BuiltinDocument::set_active_page_index(int index) {
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        throw host_error(QStringLiteral("ページ %1 はありません（全 %2 ページ）。")
                             .arg(index + 1)
                             .arg(pages_.size()));
    active_page_index_ = index;
    changed();
}

std::shared_ptr<Page> BuiltinDocument::page(int number) {
    // Rejecting 0 here keeps number - 1 from wrapping to a huge index in the cast.
    if (number < 1 || number > static_cast<int>(pages_.size()))
        throw host_error(QStringLiteral("Pages.Item(%1): ページ %1 はありません（全 %2 ページ）。")
                             .arg(number)
                             .arg(pages_.size()));
    return pages_[static_cast<std::size_t>(number - 1)];
}

std::shared_ptr<Page> BuiltinDocument::add_page() {
    // The active page stays the same; the new one is only appended.
    if (static_cast<int>(pages_.size()) >= MAX_PAGES)
        throw host_error(
            QStringLiteral("Pages.Add: ページ数が上限の %1 に達しています。").arg(MAX_PAGES));
    pages_.push_back(std::make_shared<BuiltinPage>(weak_from_this()));
    changed();
    return pages_.back();
}

int BuiltinDocument::page_index_of(const Page* page) const {
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].get() == page) return static_cast<int>(i);
    return -1;
}

// The returned shared_ptr keeps the document alive while the caller works on it.
std::shared_ptr<BuiltinDocument> BuiltinDocument::lock(
    const std::weak_ptr<BuiltinDocument>& document) {
    auto alive = document.lock();
    if (!alive)
        throw host_error(QStringLiteral("このオブジェクトのドキュメントは閉じられています。"));
    return alive;
}

void BuiltinDocument::changed() const {
    if (changes_) changes_->changed();
}

}  // namespace tavrelle::host

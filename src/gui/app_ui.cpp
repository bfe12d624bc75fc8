#include "gui/app_ui.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <utility>

#include "automation/host_check.h"
#include "automation/host_texts.h"
#include "automation/indesign_connector.h"
#include "core/constants.h"
#include "core/image_list.h"
#include "core/list_orders.h"
#include "core/placement_plan.h"
#include "gui/about_dialog.h"
#include "gui/entry_guard.h"
#include "gui/event_hook.h"
#include "gui/folder_intake.h"
#include "gui/image_list_model.h"
#include "gui/image_list_panel.h"
#include "gui/long_work.h"
#include "gui/picture_check.h"
#include "gui/preset_file.h"
#include "gui/preview_captions.h"
#include "gui/preview_panel.h"
#include "gui/preview_picture.h"
#include "gui/preview_scene.h"
#include "gui/preview_thumbnails.h"
#include "gui/raised_splitter.h"
#include "gui/settings_panel.h"
#include "gui/shown_messages.h"
#include "gui/taken_time_reader.h"
#include "gui/widget_style.h"
#include "gui/window_placement.h"
#include "imaging/taken_time.h"
#include "wait/wait_for.h"

namespace tavrelle {
namespace {

constexpr int RIGHT_PANE_WIDTH = 420;
constexpr int TOP_SECTION_HEIGHT = 250;
constexpr int TOP_SECTION_MIN_HEIGHT = 100;
constexpr int BOTTOM_SECTION_MIN_HEIGHT = 150;
constexpr std::size_t LISTED_NAMES = 10;  // of the files that can no longer be read

// How many files the files-gone check opens at once: opening one is mostly waiting (for the
// disk, a share, or Wine's server), and several openers wait side by side.
constexpr int FILE_OPENERS = 4;

// The files of listed that are no pictures to place (gone, no longer open for reading, or no
// picture that a reader of ours or the preview could read: is_placeable_picture), in their
// order, counting each one checked in checked; none once stop is asked for.
std::optional<std::vector<std::string>> unreadable_of(const std::vector<std::string>& listed,
                                                      const UndecodableFiles& undecodable,
                                                      std::stop_token stop,
                                                      std::atomic<std::size_t>& checked) {
    std::vector<char> gone(listed.size(), 0);
    std::atomic<std::size_t> next = 0;
    std::mutex failing;
    std::exception_ptr failure;
    const auto open_some = [&]() noexcept {
        try {
            for (std::size_t i = 0;
                 !stop.stop_requested() && (i = next.fetch_add(1)) < listed.size();) {
                gone[i] = !is_placeable_picture(listed[i], undecodable);
                checked.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            const std::lock_guard lock(failing);
            if (!failure) failure = std::current_exception();
        }
    };
    wait::on_threads(FILE_OPENERS, open_some);
    if (failure) std::rethrow_exception(failure);
    if (stop.stop_requested()) return std::nullopt;
    std::vector<std::string> unreadable;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (gone[i]) unreadable.push_back(listed[i]);
    }
    return unreadable;
}

// The length is passed on because a string_view need not end in a null character. The QString owns
// its own copy, so the result may outlive the path.
QString name_of(std::string_view path) {
    const std::string_view name = base_name(path);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A number as a field shows it: the shortest text that reads back as the same number, with one
// decimal where it is whole ("15.0"), as the fields' defaults are written.
QString number_text(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    QString shown = QString::fromLatin1(text, written.ptr - text);
    if (!shown.contains(u'.') && !shown.contains(u'e')) shown += QStringLiteral(".0");
    return shown;
}

}  // namespace

InDesignGridApp::InDesignGridApp(QWidget* root_window, Dialogs& dialogs, HostProvider host_provider,
                                 HostThreadSetup host_thread, std::function<void()> show_document,
                                 wait::WindowWork* work)
    : root(root_window),
      logged_dialogs_(std::make_unique<LoggedDialogs>(dialogs)),
      dialogs_(*logged_dialogs_),
      own_work_(work != nullptr ? nullptr : std::make_unique<wait::WindowWork>()),
      work_(work != nullptr ? work : own_work_.get()),
      sessions_(std::make_unique<HostSessions>(std::move(host_provider), std::move(host_thread),
                                               timings, *work_)),
      show_document_(std::move(show_document)),
      callbacks_(std::make_unique<QObject>()) {
    root->setWindowTitle(QStringLiteral("InDesign Tavrelle v2.1"));
    open_in_available_area(root, QSize(800, 700), callbacks_.get());
    const QString icon_file = QStringLiteral("icon.ico");
    // Read as ICO only: a reader left to find the format asks every image plug-in, which loads
    // them all before the first paint.
    QImageReader icon_reader(icon_file, "ico");
    icon_reader.setAutoDetectImageFormat(false);
    if (QFileInfo::exists(icon_file) && icon_reader.canRead())
        root->setWindowIcon(QIcon(icon_file));

    open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    bind_vars_to_preview();
    create_widgets();
    // F1 in any window of the program, the document window and the boxes too.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), root);
    help->setContext(Qt::ApplicationShortcut);
    QObject::connect(help, &QShortcut::activated, callbacks_.get(),
                     [this] { call_guarded([this] { show_guide(); }); });
    new EventHook(root, callbacks_.get(), QEvent::Close, [this](QEvent* event) {
        if (may_close()) return false;
        event->ignore();
        return true;
    });
    // From the event loop, so that the timings set after construction count.
    QTimer::singleShot(0, callbacks_.get(), [this] {
        QTimer::singleShot(timings.startup_check, callbacks_.get(),
                           [this] { call_guarded([this] { startup_check(); }); });
    });
}

// Defined here, where the included headers complete types such as PreviewThumbnails; a unique_ptr
// can only delete a complete type.
InDesignGridApp::~InDesignGridApp() = default;

void InDesignGridApp::bind_vars_to_preview() {
    for (TextVariable* variable :
         {static_cast<TextVariable*>(&margin_top), static_cast<TextVariable*>(&margin_bottom),
          static_cast<TextVariable*>(&margin_left), static_cast<TextVariable*>(&margin_right),
          static_cast<TextVariable*>(&padding_mm), &row_config_str, &height_mode, &manual_ratio_str,
          &caption_mode, static_cast<TextVariable*>(&caption_height_mm),
          static_cast<TextVariable*>(&caption_size_pt)}) {
        variable->add_observer([this] { call_guarded([this] { on_config_changed(); }); });
    }
    // The fit mode and the turn change nothing of the boxes; the pictures show how they fit.
    for (TextVariable* variable : {&fit_mode, &turn_to_frame}) {
        variable->add_observer([this] {
            call_guarded([this] {
                if (show_images.get() == u"1") update_preview();
            });
        });
    }
    // The list always holds what the box says: ticking or clearing it reads the listed folder
    // again, as choosing it would; where that is not done (busy, cancelled, failed) the box goes
    // back to what the list holds.
    include_subfolders.add_observer([this] {
        call_guarded([this] {
            const bool ticked = include_subfolders.get() == u"1";
            if (last_folder_.isEmpty() || ticked == listed_with_subfolders_) return;
            if (!work_->busy()) take_folder(last_folder_);
            if (ticked != listed_with_subfolders_) {
                include_subfolders.set(listed_with_subfolders_ ? QStringLiteral("1")
                                                               : QStringLiteral("0"));
            }
        });
    });
    show_images.add_observer([this] {
        call_guarded([this] {
            // Ticking the box looks at the files again, so that it also shows changed files.
            if (show_images.get() == u"1") preview_thumbnails_->forget_files();
            update_preview();
        });
    });
}

void InDesignGridApp::create_widgets() {
    auto* frame = new QHBoxLayout(root);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    auto* left_pane = new QWidget;
    frame->addWidget(left_pane, 1);
    auto* right_pane = new QFrame;
    right_pane->setFixedWidth(RIGHT_PANE_WIDTH);
    set_background(right_pane, QColor(0xf0, 0xf0, 0xf0));
    frame->addWidget(right_pane, 0);

    build_settings_panel(
        {folder_path, include_subfolders, margin_top, margin_bottom, margin_left, margin_right,
         padding_mm, row_config_str, height_mode, manual_ratio_str, fit_mode, turn_to_frame,
         caption_mode, caption_height_mm, caption_size_pt, caption_height_fault, caption_size_fault,
         row_config_fault, manual_ratio_fault, margin_width_fault, margin_height_fault,
         padding_fault},
        {when_idle([this] { select_folder(); }), when_idle([this] { read_typed_folder(); }),
         when_idle([this] { run_process(); }), when_idle([this] { run_host_check(); }),
         show_document_, when_idle([this] { save_preset(); }),
         when_idle([this] { load_preset(); }), [this] { show_about(); }},
        left_pane, callbacks_.get());

    auto* right_layout = new QVBoxLayout(right_pane);
    right_layout->setContentsMargins(5, 5, 5, 5);
    auto* paned_window = new RaisedSplitter(Qt::Vertical);
    paned_window->setChildrenCollapsible(false);
    paned_window->setHandleWidth(6);
    set_background(paned_window, QColor(0xdc, 0xdc, 0xdc));
    right_layout->addWidget(paned_window);

    auto* top_frame = new QFrame;
    set_background(top_frame, QColor(0xf0, 0xf0, 0xf0));
    top_frame->setMinimumHeight(TOP_SECTION_MIN_HEIGHT);
    paned_window->addWidget(top_frame);
    image_model_ = new ImageListModel(image_files, callbacks_.get());
    image_model_->set_row_mover(
        [this](std::size_t from, std::size_t to) { move_entry(image_files, from, to); });
    image_model_->set_move_allowed([this] { return !work_->busy(); });
    // A row dragged to another place: the list view follows the model's move by itself; the moved
    // row is selected, as after the buttons' moves, and the preview shows the new order.
    QObject::connect(
        image_model_, &QAbstractItemModel::rowsMoved, callbacks_.get(),
        [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
            call_guarded([&] {
                select_row(static_cast<std::size_t>(ImageListModel::moved_to(start, row)));
                update_preview();
            });
        });
    lb_files = build_image_list_panel(
        {when_idle([this] { move_up(); }), when_idle([this] { move_down(); }),
         when_idle([this] { sort_name(); }), when_idle([this] { sort_natural(); }),
         when_idle([this] { sort_taken(); }), when_idle([this] { remove_item(); })},
        top_frame, image_model_, callbacks_.get());
    lb_files->setItemDelegate(new ImageRowDelegate(*image_model_, lb_files));

    auto* bottom_frame = new QFrame;
    bottom_frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bottom_frame->setLineWidth(1);
    bottom_frame->setMinimumHeight(BOTTOM_SECTION_MIN_HEIGHT);
    paned_window->addWidget(bottom_frame);
    paned_window->setStretchFactor(0, 0);
    paned_window->setStretchFactor(1, 1);
    // The split pane knows its height only once shown; from then on the lower section alone
    // takes what the pane gains or loses.
    new EventHook(paned_window, callbacks_.get(), QEvent::Show,
                  [paned_window, sized = false](QEvent*) mutable {
                      if (sized) return false;
                      sized = true;
                      const int rest =
                          paned_window->height() - paned_window->handleWidth() - TOP_SECTION_HEIGHT;
                      paned_window->setSizes({TOP_SECTION_HEIGHT, std::max(rest, 1)});
                      return false;
                  });

    preview_thumbnails_ = std::make_unique<PreviewThumbnails>();
    taken_time_reader_ = std::make_unique<TakenTimeReader>([this](TakenTimeReader::Read read) {
        for (auto& [path, time] : read) taken_times_[path] = time;
        update_preview();
    });
    const PreviewWidgets preview = build_preview_panel(
        {show_images}, {when_idle([this] { manual_sync_page(); }), [this] { update_preview(); }},
        bottom_frame,
        callbacks_.get());
    lbl_preview_title = preview.title;
    preview_fonts_ = std::make_unique<PreviewFonts>();
    caption_fonts_ = std::make_unique<CaptionFonts>();
    preview_canvas = preview.canvas;
}

// Reads every field anew and caches nothing. An exception from get_number is not caught here and
// passes through current_slots to its caller.
LayoutSettings InDesignGridApp::_get_current_layout_settings() {
    LayoutSettings settings;
    settings.page_w = page_mm_w;
    settings.page_h = page_mm_h;
    // The order is fixed by LayoutSettings::margins: top, bottom, left, right.
    settings.margins = {margin_top.get_number(), margin_bottom.get_number(),
                        margin_left.get_number(), margin_right.get_number()};
    settings.padding = padding_mm.get_number();
    settings.row_config_str = row_config_str.get().toStdString();
    settings.height_mode = height_mode.get().toStdString();
    settings.manual_ratio_str = manual_ratio_str.get().toStdString();
    return settings;
}

CaptionSetting InDesignGridApp::current_caption() {
    CaptionSetting caption;
    caption.mode = caption_mode_from_code(caption_mode.get().toStdString());
    // Returns before the two numbers are read, so unusable text in the caption fields does no harm
    // while captions are off.
    if (caption.mode == CaptionMode::none) return caption;
    caption.height_mm = caption_height_mm.get_number();
    caption.size_pt = caption_size_pt.get_number();
    return caption;
}

void InDesignGridApp::record_sessions(const std::shared_ptr<support_log::Journal>& journal) {
    journal_ = journal;
    logged_dialogs_->record_into(journal);
    sessions_->record_into(journal);
}

void InDesignGridApp::show_about() {
    const QString folder =
        journal_ ? QString::fromStdU16String(journal_->log().folder().u16string()) : QString();
    auto* about = new AboutDialog(root, folder, open_url, [this] { show_guide(); });
    about->open();
}

void InDesignGridApp::show_guide() {
    const QString guide = guide_file();
    if (guide.isEmpty() || !open_url(QUrl::fromLocalFile(guide))) {
        dialogs_.warning(QStringLiteral("使い方"),
                         QStringLiteral("使い方ガイド (guide\\index.html) を開けませんでした。"));
    }
}

void InDesignGridApp::startup_check() {
    if (work_->busy()) {
        // A run started before the check was due: the page size is read once it is over.
        QTimer::singleShot(timings.startup_check, callbacks_.get(),
                           [this] { call_guarded([this] { startup_check(); }); });
        return;
    }
    sync_page_size(true);
    update_preview();
}

void InDesignGridApp::manual_sync_page() {
    if (work_->busy()) return;
    if (sync_page_size()) {
        dialogs_.info(
            QStringLiteral("同期完了"),
            QStringLiteral("InDesignからページサイズを取得しました。\n幅: %1 mm / 高さ: %2 mm")
                .arg(page_mm_w, 0, 'f', 1)
                .arg(page_mm_h, 0, 'f', 1));
    }
    update_preview();
}

bool InDesignGridApp::sync_page_size(bool silent) {
    if (work_->busy()) return false;
    const wait::WindowWork::Hold held = work_->hold(wait::Work::session);
    HostSession session(*sessions_, "sync");
    std::unique_ptr<HostWaitView> connecting = dialogs_.connecting();
    const HostSession::Connection connection =
        session.connect(connecting.get());
    if (connection == HostSession::Connection::cancelled) return false;
    if (connection == HostSession::Connection::none) {
        connecting.reset();
        if (!silent) {
            dialogs_.warning(QStringLiteral("InDesign未起動"),
                             QStringLiteral("InDesignが起動していません。"));
        }
        return false;
    }
    std::optional<PageSize> size;
    try {
        size = session.run<std::optional<PageSize>>(
            [](HostObjects& objects) { return get_active_document_page_size(objects.app.get()); },
            connecting.get(), true);
    } catch (const host::Stopped&) {
        return false;
    }
    connecting.reset();
    // A cancel that came while the page was read leaves a reading that stands for nothing.
    if (session.stopped()) return false;
    if (size) {
        page_mm_w = size->width;
        page_mm_h = size->height;
        return true;
    }
    if (!silent) {
        dialogs_.warning(QStringLiteral("ドキュメントなし"),
                         QStringLiteral("InDesignのドキュメントが開かれていません。"));
    }
    return false;
}

void InDesignGridApp::run_host_check() {
    if (work_->busy()) return;
    const wait::WindowWork::Hold held = work_->hold(wait::Work::session);
    HostSession session(*sessions_, "check");
    std::unique_ptr<HostWaitView> connecting = dialogs_.connecting();
    const HostSession::Connection connection =
        session.connect(connecting.get());
    if (connection == HostSession::Connection::cancelled) return;
    HostCheckReport report;
    if (connection == HostSession::Connection::none) {
        report = check_host(nullptr);
    } else {
        try {
            report = session.run<HostCheckReport>(
                [](HostObjects& objects) { return check_host(objects.app.get()); },
                connecting.get());
        } catch (const host::Stopped&) {
            return;  // cancelled: the rectangle is gone and the view settings are back
        }
    }
    connecting.reset();
    const QString title = QStringLiteral("InDesignとの接続を確認");
    const QString text = QString::fromStdString(report_text(report)).trimmed();
    if (report.all_passed()) {
        dialogs_.info(title, text);
    } else {
        dialogs_.warning(title, text);
    }
}

void InDesignGridApp::select_folder() {
    if (work_->busy()) return;
    const QString start = last_folder_.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                              : last_folder_;
    const std::optional<QString> folder = dialogs_.choose_folder(start);
    if (!folder) return;
    take_folder(*folder);
}

void InDesignGridApp::read_typed_folder() {
    if (work_->busy()) return;
    take_folder(folder_path.get());
}

void InDesignGridApp::take_folder(const QString& text) {
    const QString folder = folder_intake(text);
    // Whatever is not read, the field goes back to the folder whose images the list holds, so
    // that what it shows is what a run places.
    if (folder.isEmpty()) {
        folder_path.set(last_folder_);
        return;
    }
    // The entries' paths begin with the folder as read, which the rows leave out of their names.
    std::filesystem::path native_folder = folder_path_of(folder);
    native_folder.make_preferred();
    std::vector<std::string> listed;
    try {
        if (include_subfolders.get() == u"1") {
            // The event loop turns while the tree is read: the window is busy then.
            if (work_->busy()) return;
            const wait::WindowWork::Hold held = work_->hold(wait::Work::reading);
            std::atomic<std::size_t> seen = 0;
            std::optional<std::vector<std::string>> tree = run_long_work<std::vector<std::string>>(
                {dialogs_, timings, *work_}, QStringLiteral("フォルダを読み込み中…"), seen, 0,
                [&](std::stop_token stop) {
                    return list_images_in_tree(native_folder, stop, seen);
                });
            if (!tree) {
                folder_path.set(last_folder_);
                return;
            }
            listed = std::move(*tree);
        } else {
            listed = list_images(native_folder);
        }
    } catch (const std::filesystem::filesystem_error& error) {
        folder_path.set(last_folder_);
        dialogs_.error(QStringLiteral("エラー"), shown::folder_unreadable(
                                                  folder, folder_failure_reason(folder, error.code())));
        return;
    }
    folder_path.set(folder);
    image_files = std::move(listed);
    listed_with_subfolders_ = include_subfolders.get() == u"1";
    listed_folder_ = utf8_of(native_folder);
    image_model_->set_folder(listed_folder_);
    taken_times_.clear();
    last_folder_ = folder;
    preview_thumbnails_->forget_files();
    refresh_listbox();
    lb_files->scrollToTop();
    update_preview();
}

// The list is refreshed as well because the slot count decides where an image lands. Index 5 is
// page 2, slot 1 with four slots per page, but page 1, slot 5 with six.
void InDesignGridApp::on_config_changed() {
    refresh_listbox();
    update_preview();
}

void InDesignGridApp::refresh_listbox() {
    // Cleared before the slots are computed: if a setting makes current_slots throw, no rows with
    // places from the earlier settings stay behind.
    image_model_->clear();
    image_model_->rebuild(current_slots());
}

void InDesignGridApp::move_up() {
    // With no row selected an empty optional goes in, and an empty result makes show_move do
    // nothing, so neither case needs a test here.
    show_move(move_entry_up(image_files, selected_row()));
}

void InDesignGridApp::move_down() {
    show_move(move_entry_down(image_files, selected_row()));
}

// Unlike the moves, this does not select a row again after the rebuild.
void InDesignGridApp::sort_name() {
    sort_code_point(image_files);
    refresh_listbox();
    update_preview();
}

void InDesignGridApp::sort_natural() {
    try {
        tavrelle::sort_natural(image_files);
    } catch (const OrderError& error) {
        dialogs_.error(QStringLiteral("自然順"), QString::fromUtf8(error.what()));
        return;
    }
    refresh_listbox();
    update_preview();
}

void InDesignGridApp::sort_taken() {
    if (work_->busy()) return;
    // The reading works on its own copy: the event loop turns while it runs.
    const std::vector<std::string> files = image_files;
    const wait::WindowWork::Hold held = work_->hold(wait::Work::reading);
    std::atomic<std::size_t> read = 0;
    using Times = std::vector<std::optional<TakenTime>>;
    const std::optional<Times> times = run_long_work<Times>(
        {dialogs_, timings, *work_}, QStringLiteral("撮影日時を読み込み中…"), read, files.size(), [&](std::stop_token stop) -> std::optional<Times> {
            Times found;
            found.reserve(files.size());
            for (const std::string& file : files) {
                if (stop.stop_requested()) return std::nullopt;
                found.push_back(imaging::read_taken_time(file));
                read.fetch_add(1, std::memory_order_relaxed);
            }
            return found;
        });
    if (!times) return;
    for (std::size_t i = 0; i < files.size(); ++i) taken_times_[files[i]] = (*times)[i];
    sort_by_taken_time(image_files,
                       [this](const std::string& path) { return taken_time_of(path); });
    refresh_listbox();
    update_preview();
}

std::optional<TakenTime> InDesignGridApp::taken_time_of(const std::string& path) {
    if (const auto found = taken_times_.find(path); found != taken_times_.end()) {
        return found->second;
    }
    // Asked for once; none until it has been read.
    taken_times_.emplace(path, std::nullopt);
    taken_times_wanted_.push_back(path);
    return std::nullopt;
}

Preset InDesignGridApp::current_preset() {
    Preset preset;
    preset.page_w_mm = page_mm_w;
    preset.page_h_mm = page_mm_h;
    preset.margin_top = margin_top.get_number();
    preset.margin_bottom = margin_bottom.get_number();
    preset.margin_left = margin_left.get_number();
    preset.margin_right = margin_right.get_number();
    preset.padding_mm = padding_mm.get_number();
    preset.row_config_str = row_config_str.get();
    preset.height_mode = height_mode.get();
    preset.manual_ratio_str = manual_ratio_str.get();
    preset.fit_mode = fit_mode.get();
    preset.turn_to_frame = turn_to_frame.get() == u"1";
    preset.caption_mode = caption_mode.get();
    preset.caption_height_mm = caption_height_mm.get_number();
    preset.caption_size_pt = caption_size_pt.get_number();
    return preset;
}

// The page stays the document's: a preset's page size is only reported (preset_page_notice).
void InDesignGridApp::apply_preset(const Preset& preset) {
    margin_top.set(number_text(preset.margin_top));
    margin_bottom.set(number_text(preset.margin_bottom));
    margin_left.set(number_text(preset.margin_left));
    margin_right.set(number_text(preset.margin_right));
    padding_mm.set(number_text(preset.padding_mm));
    row_config_str.set(preset.row_config_str);
    height_mode.set(preset.height_mode);
    manual_ratio_str.set(preset.manual_ratio_str);
    fit_mode.set(preset.fit_mode);
    turn_to_frame.set(preset.turn_to_frame ? QStringLiteral("1") : QStringLiteral("0"));
    caption_height_mm.set(number_text(preset.caption_height_mm));
    caption_size_pt.set(number_text(preset.caption_size_pt));
    caption_mode.set(preset.caption_mode);
    refresh_listbox();
    update_preview();
}

void InDesignGridApp::save_preset() {
    const QString title = QStringLiteral("設定を保存");
    Preset preset;
    try {
        preset = current_preset();
    } catch (const NotANumber&) {
        dialogs_.warning(title, QStringLiteral("数値が入っていない欄があるため、保存できません。"));
        return;
    }
    const std::optional<QString> chosen = dialogs_.choose_save_file(title);
    if (!chosen) return;
    QString file = *chosen;
    if (!file.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        file += QStringLiteral(".json");
    const QByteArray bytes = preset_to_json(preset);
    // Written beside and renamed over, so a failed write leaves the old file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        dialogs_.error(title, QStringLiteral("設定を保存できません: %1\n%2")
                                  .arg(QDir::toNativeSeparators(file), out.errorString()));
    }
}

void InDesignGridApp::load_preset() {
    const QString title = QStringLiteral("設定を読み込み");
    const std::optional<QString> file = dialogs_.choose_open_file(title);
    if (!file) return;
    Preset preset;
    try {
        preset = read_preset_file(*file);
    } catch (const PresetError& error) {
        dialogs_.error(title, QString::fromUtf8(error.what()));
        return;
    }
    apply_preset(preset);
    if (const QString notice = preset_page_notice(preset, page_mm_w, page_mm_h); !notice.isEmpty())
        dialogs_.info(title, notice);
}

void InDesignGridApp::remove_item() {
    const std::optional<Removal> removal = remove_entry(image_files, selected_row());
    if (!removal) return;
    refresh_listbox();
    // Follows the refresh, because the index refers to the rows left after the removal. The
    // selection is empty when there is no row to select.
    if (removal->selection) select_row(*removal->selection);
    update_preview();
}

void InDesignGridApp::update_preview() {
    QGraphicsScene& scene = *preview_canvas->scene();
    preview_thumbnails_->begin_redraw();  // before the slots it waits for go
    scene.clear();
    lbl_preview_title->setText(QStringLiteral("簡易プレビュー (%1 x %2 mm)")
                                   .arg(page_mm_w, 0, 'f', 1)
                                   .arg(page_mm_h, 0, 'f', 1));
    // A canvas that has never been shown has no size of its own yet, only Qt's placeholder one.
    const QSize canvas = preview_canvas->isVisible() ? preview_canvas->viewport()->size() : QSize();
    if (canvas.width() < SMALLEST_CANVAS_SIDE || canvas.height() < SMALLEST_CANVAS_SIDE) return;
    const double cw = canvas.width(), ch = canvas.height();
    scene.setSceneRect(0, 0, cw, ch);

    const PaperGeometry paper = paper_geometry(cw, ch, page_mm_w, page_mm_h);
    draw_paper(scene, paper);
    try {
        draw_margin_outline(scene, paper,
                            {margin_top.get_number(), margin_bottom.get_number(),
                             margin_left.get_number(), margin_right.get_number()});
    } catch (...) {
        // A margin without a number leaves the outline out; the slots' snapshot decides the
        // rest.
    }
    const std::vector<RectDefinition> slot_list = current_slots();
    const CaptionSetting caption = current_caption();
    SlotPictures pictures;
    if (show_images.get() == u"1") {
        pictures = [this, px_per_pt = paper.scale * MM_PER_POINT,
                    mode = preview_fit_mode(fit_mode.get()), turn = turn_to_frame.get() == u"1"](
                       std::size_t i, QGraphicsRectItem& box, PreviewLabel& label,
                       const QRectF& picture_rect) {
            preview_thumbnails_->show(box, label, image_files[i], picture_rect, px_per_pt, mode,
                                      turn);
        };
    }
    draw_slots(scene, paper, picture_frames(slot_list, caption), image_files, *preview_fonts_,
               pictures, listed_folder_);
    draw_caption_bands(scene, paper, slot_list, image_files, caption, *caption_fonts_,
                       [this](const std::string& path) { return taken_time_of(path); });
    taken_time_reader_->read(std::exchange(taken_times_wanted_, {}));
    if (const std::size_t pages = notice_page_count(slot_list.size(), image_files.size())) {
        draw_page_notice(scene, cw, ch, pages, *preview_fonts_);
    }
    preview_thumbnails_->end_redraw();
}

void InDesignGridApp::run_process() {
    if (work_->busy()) return;
    const wait::WindowWork::Hold held = work_->hold(wait::Work::session);
    HostSession session(*sessions_, "run");
    if (image_files.empty()) {
        dialogs_.warning(QStringLiteral("警告"), shown::no_pictures());
        return;
    }
    const std::vector<RectDefinition> rect_definitions = current_slots();
    const CaptionSetting caption = current_caption();
    if (!is_usable_layout(rect_definitions)) {
        dialogs_.error(QStringLiteral("入力エラー"), shown::no_layout_area());
        return;
    }
    if (!drop_unreadable_files()) return;
    if (!dialogs_.ask_yes_no(QStringLiteral("確認"),
                             QStringLiteral("InDesignへの配置を開始しますか？"))) {
        return;
    }
    // The window takes events while the host works, so the run keeps its own copy of the list.
    const std::vector<std::string> files = image_files;
    const QString failed = QStringLiteral("処理中にエラーが発生しました:\n");
    try {
        std::unique_ptr<HostWaitView> connecting = dialogs_.connecting();
        const HostSession::Connection connection =
            session.connect(connecting.get());
        if (connection == HostSession::Connection::cancelled) return;
        const bool found = connection == HostSession::Connection::connected &&
                           session.run<bool>(
                               [](HostObjects& objects) {
                                   if (objects.app->document_count() == 0) return false;
                                   objects.document = objects.app->active_document();
                                   return true;
                               },
                               connecting.get(), true);
        connecting.reset();
        if (!found) {
            dialogs_.error(QStringLiteral("エラー"),
                           QStringLiteral("InDesignまたはドキュメントが見つかりません。"));
            return;
        }
        const Answer first_page = dialogs_.ask_yes_no_cancel(
            QStringLiteral("開始ページの確認"),
            QStringLiteral("ドキュメントの最初のページから配置を開始しますか？\n\n"
                           "「いいえ」を押すと、現在アクティブなページから開始します。"));
        if (first_page == Answer::cancel) return;
        note_run_settings(session, files.size(), first_page == Answer::yes);
        if (auto work = session.unsaved_work()) placed_into_ = std::move(work);
        if (place_with_progress(session, files, rect_definitions, caption,
                                first_page == Answer::yes)) {
            return;
        }
        dialogs_.info(QStringLiteral("完了"),
                      QStringLiteral("全 %1 枚の配置が完了しました！").arg(files.size()));
    } catch (const host::Stopped&) {
        // Cancelled while connecting: nothing has changed.
    } catch (const std::exception& error) {
        dialogs_.error(QStringLiteral("エラー"), failed + QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs_.error(QStringLiteral("エラー"), failed);
    }
}

void InDesignGridApp::note_run_settings(HostSession& session, std::size_t images, bool first_page) {
    session.note("folder", last_folder_.toStdString());
    session.note("images", std::to_string(images));
    session.note("start", first_page ? "page 1" : "the active page");
    session.note("subfolders", include_subfolders.get().toStdString());
    try {
        session.note("layout", preset_to_json(current_preset()).simplified().toStdString());
    } catch (const std::exception&) {
    }
}

bool InDesignGridApp::drop_unreadable_files() {
    // Opening every file takes a while on a slow disk or share (and under Wine): it is done off
    // the window thread, which repaints meanwhile and shows how far it got when it lasts.
    const std::vector<std::string> listed = image_files;
    const UndecodableFiles undecodable = preview_thumbnails_->undecodable_files();
    std::atomic<std::size_t> checked = 0;
    const std::optional<std::vector<std::string>> unreadable =
        run_long_work<std::vector<std::string>>(
            {dialogs_, timings, *work_}, QStringLiteral("ファイルを確認中…"), checked,
            listed.size(), [&](std::stop_token stop) {
                return unreadable_of(listed, undecodable, std::move(stop), checked);
            });
    if (!unreadable) return false;
    const std::vector<std::string>& gone = *unreadable;
    if (gone.empty()) return true;
    QString names;
    for (std::size_t i = 0; i < std::min(gone.size(), LISTED_NAMES); ++i) {
        names += name_of(gone[i]) + u'\n';
    }
    if (gone.size() > LISTED_NAMES) {
        names += QStringLiteral("ほか %1 件\n").arg(gone.size() - LISTED_NAMES);
    }
    if (!dialogs_.ask_yes_no(QStringLiteral("ファイルの確認"),
                             QStringLiteral("次のファイルが見つからないか、読み込めません:\n\n") +
                                 names +
                                 QStringLiteral("\nこれらを一覧から外して配置を続けますか？"))) {
        return false;
    }
    remove_files(image_files, gone);
    refresh_listbox();
    update_preview();
    if (image_files.empty()) {
        dialogs_.warning(QStringLiteral("警告"), shown::no_pictures());
        return false;
    }
    return true;
}

bool InDesignGridApp::place_with_progress(HostSession& session,
                                          const std::vector<std::string>& files,
                                          const std::vector<RectDefinition>& slot_list,
                                          const CaptionSetting& caption, bool first_page) {
    std::unique_ptr<PlacementProgressView> view = dialogs_.placement_progress(files.size());
    // Images whose every call is done, written by the run (on the host thread) after each one and
    // read here once it has ended: the count where a stop or a failure left it.
    std::size_t placed = 0;
    PlacementOptions options;
    options.caption = caption;
    // Read afresh from the files, so that the run may go on any thread.
    options.taken_time = imaging::read_taken_time;
    options.turn_to_frame = turn_to_frame.get() == u"1";
    // Called on the host thread after each image: the box hears of it on the window thread while
    // the host goes on, every count in its order, and its cancel stops the session before the
    // next host call.
    options.progress = [&placed, &session, &files, shown = view.get()](std::size_t done,
                                                                       std::size_t total) {
        placed = done;
        if (shown != nullptr) {
            session.tell_window([&session, &files, shown, done, total] {
                if (!shown->update(done, total, done < total ? name_of(files[done]) : QString())) {
                    session.stop();
                }
            });
        }
        return !session.stopped();
    };
    if (view && !files.empty()) view->starting(name_of(files.front()));
    try {
        session.run<bool>(
            [&files, &slot_list, &options, first_page,
             fit = fit_mode.get().toStdString()](HostObjects& objects) {
                std::shared_ptr<host::Page> start_page;
                if (first_page) {
                    // A host may answer with no object instead of an error; page 1 was asked for,
                    // so starting on whatever page is shown instead would put the images in the
                    // wrong place.
                    if (!objects.document) {
                        throw host::HostError(host::no_object_text("ActiveDocument"));
                    }
                    start_page = objects.document->page(1);
                    if (!start_page) throw host::HostError(host::no_object_text("Pages.Item(1)"));
                }
                place_images_on_grid(objects.app.get(), files, slot_list, fit,
                                     std::move(start_page), options);
                return true;
            },
            view.get());
    } catch (const host::Stopped&) {
        // Cancelled: what was placed stays, and placed says how much that is.
    }
    view.reset();
    // A cancel that came with the last image stopped nothing: the run is complete.
    if (!session.stopped() || placed == files.size()) return false;
    dialogs_.info(
        QStringLiteral("中止"),
        QStringLiteral("%1 / %2 枚を配置したところで中止しました。").arg(placed).arg(files.size()));
    return true;
}

bool InDesignGridApp::may_close() {
    switch (work_->held()) {
    case wait::Work::none:
        break;
    case wait::Work::session:
        return false;  // a run, a sync or the host check: refused, as during the run
    case wait::Work::reading:
        close_after_work();
        work_->stop();
        return false;
    case wait::Work::export_pdf:
        if (work_->asking()) return false;
        work_->set_asking(true);
        dialogs_.ask_yes_no_later(
            QStringLiteral("確認"), QStringLiteral("PDFを書き出しています。中止して終了しますか？"),
            [this](bool yes) {
                work_->set_asking(false);
                if (!yes || work_->held() != wait::Work::export_pdf) return;
                close_after_work();
                work_->stop();
            });
        return false;
    }
    if (!placed_into_ || !placed_into_->has_unsaved_work()) return true;
    return dialogs_.ask_yes_no(
        QStringLiteral("確認"),
        QStringLiteral(
            "内蔵ドキュメントの配置は書き出されていません。終了すると失われます。終了しますか？"));
}

void InDesignGridApp::close_after_work() {
    if (std::exchange(close_after_work_, true)) return;  // asked once, made once
    // The busy state may outlive this window: nothing runs once it has gone.
    work_->after([this, alive = QPointer<QObject>(callbacks_.get())] {
        if (!alive) return;
        close_after_work_ = false;
        root->close();
    });
}

std::function<void()> InDesignGridApp::when_idle(std::function<void()> action) {
    return [this, action = std::move(action)] {
        if (!work_->busy()) action();
    };
}

std::vector<RectDefinition> InDesignGridApp::current_slots() {
    const LayoutSettings settings = _get_current_layout_settings();
    std::vector<RectDefinition> slot_list = calculate_grid_layout(settings);
    const CaptionSetting caption = current_caption();
    // A layout with a slot of no width or height, or not finite, would leave invisible or
    // half-built frames in the document, and so would a caption that takes a slot's whole height;
    // either counts as empty for the list, the preview and the run.
    const bool usable = is_usable_layout(slot_list);
    // Where the grid itself is unusable, the band's height is not what is wrong with it.
    const CaptionFaults faults =
        caption_faults(usable ? slot_list : std::vector<RectDefinition>{}, caption);
    QString height_fault =
        faults.height_not_positive
            ? QStringLiteral("キャプションの高さは 0 mm より大きくしてください")
        : faults.height_fills_slot ? QStringLiteral("キャプションの高さが枠の高さ以上です")
                                   : QString();
    // Lines that do not fit the band are not shown: the field says so, though the run goes on.
    if (usable && !faults.any() && caption.mode != CaptionMode::none) {
        const int lines = caption_lines_needed(slot_list, image_files, caption);
        if (lines > caption_lines_fitting(caption.height_mm, caption.size_pt)) {
            const double needed = std::ceil(
                caption_height_for_lines(lines, caption.size_pt) * 10 - 1e-6) / 10;
            height_fault = QStringLiteral("%1行の表示には %2 mm 以上が必要です")
                               .arg(lines)
                               .arg(needed, 0, 'f', 1);
        }
    }
    const QString size_fault = faults.size_out_of_range
                                   ? QStringLiteral("文字サイズは 0.1〜1296 pt で指定してください")
                                   : QString();
    show_layout_fault(usable ? LayoutFault::none : layout_fault(settings));
    if (caption_height_fault.get() != height_fault) caption_height_fault.set(height_fault);
    if (caption_size_fault.get() != size_fault) caption_size_fault.set(size_fault);
    if (!usable || faults.any()) slot_list.clear();
    return slot_list;
}

void InDesignGridApp::show_layout_fault(LayoutFault fault) {
    QString text;
    TextVariable* field = &row_config_fault;
    switch (fault) {
        case LayoutFault::none:
            break;
        case LayoutFault::rows_full_width_comma:
            text = QStringLiteral(
                "区切りは半角の「,」か読点の「、」です（全角の「，」は使えません）");
            break;
        case LayoutFault::rows_no_count:
            text = QStringLiteral("行ごとの列数を「5, 2」のように数字で入力してください");
            break;
        case LayoutFault::rows_zero_count:
            text = QStringLiteral("列数が 0 です。1 以上の列数を入力してください");
            break;
        case LayoutFault::rows_not_a_digit:
            text = QStringLiteral("列数は 0〜9 の数字で入力してください");
            break;
        case LayoutFault::rows_too_many:
            text = QStringLiteral("1ページの写真は %1 枚までです").arg(MAX_SLOTS_PER_PAGE);
            break;
        case LayoutFault::margins_too_wide:
            field = &margin_width_fault;
            text = QStringLiteral("左右の余白が用紙の幅以上です");
            break;
        case LayoutFault::margins_too_tall:
            field = &margin_height_fault;
            text = QStringLiteral("上下の余白が用紙の高さ以上です");
            break;
        case LayoutFault::gap_too_tall:
            field = &padding_fault;
            text = QStringLiteral("隙間が大きすぎて行の高さが残りません");
            break;
        case LayoutFault::gap_too_wide:
            field = &padding_fault;
            text = QStringLiteral("隙間が大きすぎて写真の幅が残りません");
            break;
        case LayoutFault::ratios_not_positive:
            field = &manual_ratio_fault;
            text = QStringLiteral("比率は 0 より大きい数で入力してください");
            break;
    }
    for (TextVariable* each : {&row_config_fault, &manual_ratio_fault, &margin_width_fault,
                               &margin_height_fault, &padding_fault}) {
        const QString wanted = each == field ? text : QString();
        if (each->get() != wanted) each->set(wanted);
    }
}

// Empty means nothing moved, so list, selection and preview stay untouched. Otherwise the rebuild
// comes first, and the row is selected among the new rows.
void InDesignGridApp::show_move(std::optional<std::size_t> moved_to) {
    if (!moved_to) return;
    refresh_listbox();
    select_row(*moved_to);
    update_preview();
}

// Only the first row is used should several be selected; empty when there is none.
std::optional<std::size_t> InDesignGridApp::selected_row() const {
    const QModelIndexList rows = lb_files->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(rows.front().row());
}

void InDesignGridApp::select_row(std::size_t row) {
    // ClearAndSelect replaces the former selection, so exactly the given row is meant by the next
    // move or removal.
    lb_files->selectionModel()->select(image_model_->index(static_cast<int>(row)),
                                       QItemSelectionModel::ClearAndSelect);
}

}  // namespace tavrelle

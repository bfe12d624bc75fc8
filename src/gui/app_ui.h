#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/host.h"
#include "automation/unsaved_work.h"
#include "core/caption.h"
#include "core/layout_calculator.h"
#include "core/taken_time.h"
#include "gui/dialogs.h"
#include "gui/host_session.h"
#include "gui/logged_dialogs.h"
#include "gui/number_variable.h"
#include "gui/text_variable.h"
#include "wait/timings.h"
#include "wait/window_work.h"

class QGraphicsView;
class QLabel;
class QListView;
class QUrl;
class QWidget;

namespace tavrelle {

class CaptionFonts;
class ImageListModel;
struct PreviewFonts;
class PreviewThumbnails;
class TakenTimeReader;
struct Preset;

// The tool's window: owns every piece of state and the operations on it, for the life of root.
// Not a QObject and not a window itself; root is the main window it builds on.
class InDesignGridApp {
  public:
    // Builds the whole window on root, which must outlive this object's use by the event loop;
    // dialogs must outlive this object. The start-up check runs timings.startup_check (500 ms)
    // later from the event loop.
    // Closing root asks first when a placement has left unexported work in a host that keeps
    // its document in this program, and is refused while a host session runs. The host's calls
    // run on a host thread entered with host_thread, or on the window thread without one (for a
    // host that keeps its document in this program, whose model lives there).
    // show_document, when given, is what "内蔵ドキュメントを表示" does (a host that keeps its
    // document in this program and shows it in a window of ours); without it there is no such
    // button. work is the busy state the window shares with the built-in document's window
    // (which must outlive this object); without one the window has its own.
    // While work runs, every action is refused; a close during a read cancels it and closes
    // after it, one during an export asks whether to stop it, one during a session is refused.
    InDesignGridApp(QWidget* root, Dialogs& dialogs, HostProvider host_provider,
                    HostThreadSetup host_thread = host::HostThread::Setup(),
                    std::function<void()> show_document = {}, wait::WindowWork* work = nullptr);
    ~InDesignGridApp();
    InDesignGridApp(const InDesignGridApp&) = delete;
    InDesignGridApp& operator=(const InDesignGridApp&) = delete;

    // Whether the host's calls end within limit once the window has closed: a connection given up
    // may still be waiting for a host that is starting.
    bool host_settled(std::chrono::milliseconds limit) { return sessions_->settle(limit); }
    // Every host session from now on, with its settings and the messages it ends with, goes
    // into journal (the support log).
    void record_sessions(const std::shared_ptr<support_log::Journal>& journal);
    // "バージョン情報" (the button beside the host check's), shown without blocking the window.
    void show_about();
    // F1 and the about box's button: the guide in the system's browser, or a message that it is
    // missing.
    void show_guide();
    // How a folder or the guide is opened (tests record it instead).
    std::function<bool(const QUrl&)> open_url;

    // How long work runs before its box shows, and the host's limits (tests shorten them).
    wait::Timings timings;
    // The busy state of the windows: held for the length of any work that waits.
    wait::WindowWork& work() { return *work_; }

    // State, public so that tests can drive and inspect it.
    QWidget* root;
    TextVariable folder_path;
    // The check box "サブフォルダを含める": "1" reads the folders below the chosen one too, "0" (at
    // start) its own entries only. A change reads the listed folder again.
    TextVariable include_subfolders{QStringLiteral("0")};
    std::vector<std::string> image_files;  // UTF-8 full paths, native separators, placement order
    double page_mm_w = 210.0, page_mm_h = 297.0;
    NumberVariable margin_top{QStringLiteral("15.0")}, margin_bottom{QStringLiteral("15.0")},
        margin_left{QStringLiteral("15.0")}, margin_right{QStringLiteral("15.0")},
        padding_mm{QStringLiteral("3.0")};
    TextVariable row_config_str{QStringLiteral("5, 2")}, fit_mode{QStringLiteral("fill")},
        height_mode{QStringLiteral("auto")}, manual_ratio_str{QStringLiteral("1, 2")};
    // The check box "向きを合わせて回転": "1" turns a picture whose orientation differs from its
    // frame's a quarter clockwise before it is fitted (preview and run), "0" (at start) never.
    TextVariable turn_to_frame{QStringLiteral("0")};
    // The caption under each picture: the mode as its caption_mode_code, the band's height in mm
    // and the text's size in points. Observed like the layout settings; with the mode "none" the
    // height and the size are never read.
    TextVariable caption_mode{QString::fromUtf8(caption_mode_code(CaptionMode::none))};
    NumberVariable caption_height_mm{QString::number(DEFAULT_CAPTION_HEIGHT_MM, 'f', 1)},
        caption_size_pt{QString::number(DEFAULT_CAPTION_SIZE_PT)};
    // Why the caption's height or size leaves no usable layout, as the field's tooltip says it;
    // empty while they do not. Written whenever the slots are worked out.
    TextVariable caption_height_fault, caption_size_fault;
    // Why the rows, the ratios, the margins (left and right, top and bottom) or the gap leave no
    // usable layout, as those fields' tooltips say it; empty while they do not. Written with the
    // caption's.
    TextVariable row_config_fault, manual_ratio_fault, margin_width_fault, margin_height_fault,
        padding_fault;
    // The preview's check box "画像を表示": "1" draws the filled slots' pictures, "0" (at start)
    // the boxes alone.
    TextVariable show_images{QStringLiteral("0")};
    QListView* lb_files = nullptr;
    QLabel* lbl_preview_title = nullptr;
    QGraphicsView* preview_canvas = nullptr;  // scene() holds the items, in canvas pixels

    // The operations. Each lets its errors out (a number field without a number stops it where
    // the snapshot is taken); the widgets, observers and timer that call them drop those errors.
    void bind_vars_to_preview();
    void create_widgets();
    // A copy of the current settings; throws NotANumber when a margin or the gap holds no number.
    LayoutSettings _get_current_layout_settings();
    // The caption setting; with a caption, throws NotANumber when its height or size holds no
    // number (without one, neither is read).
    CaptionSetting current_caption();
    // Waits for the end of a running session before it reads the page size.
    void startup_check();
    // Does nothing while a session runs: a sync asked for during a run is dropped, like a second
    // run.
    void manual_sync_page();
    // Takes the active document's page size; true when it was taken over. Nothing (false) while
    // a session runs, or when its reading is cancelled.
    bool sync_page_size(bool silent = false);
    // Opens the folder chooser in the folder last read, or in the user's pictures folder at
    // first, and reads the chosen folder (take_folder); a cancel changes nothing.
    void select_folder();
    // Reads the folder whose path the folder field holds, as if the chooser had given it.
    void read_typed_folder();
    // Takes folder (from the chooser or the field) through folder_intake and lists its images,
    // with the folders below it when include_subfolders is on (on another thread, with a progress
    // that can cancel): the field shows the folder in native form, then the rows and the preview
    // are rebuilt. A folder that cannot be listed changes nothing but the field, which goes back
    // to the folder listed before (empty if none), and says so with "フォルダを読み込めません:
    // {folder}" and the reason; an empty text or a cancelled reading only puts the field back.
    void take_folder(const QString& folder);
    void on_config_changed();
    void refresh_listbox();
    void move_up();
    void move_down();
    void sort_name();
    // "自然順": numbers as numbers (sort_natural); an error message when it cannot be had.
    void sort_natural();
    // "撮影日順": by the time each photo was taken, read on another thread with a progress that
    // can cancel (then nothing moves).
    void sort_taken();
    void remove_item();
    void update_preview();
    // Does nothing while a session runs (the window takes events while it waits for the host).
    void run_process();
    // The host check (automation/host_check.h) as a host session (connecting, then the check on
    // the host thread); its report in a message box, information when all passed, a warning
    // otherwise. Nothing while another session runs; a cancel shows nothing.
    void run_host_check();

    // "設定を保存…": the settings of sections 2 to 6 and the page size into a file the user
    // chooses; refused with a message while a number field holds no number.
    void save_preset();
    // "設定を読み込み…": the settings of a preset file; a file that is refused changes nothing and
    // says why.
    void load_preset();

    // Where the preview's pictures come from (tests and benchmarks hold or await its jobs).
    PreviewThumbnails& preview_thumbnails() { return *preview_thumbnails_; }

  private:
    // A fresh snapshot's slots; empty when is_usable_layout refuses them or the caption leaves
    // a slot no room for its picture (is_usable_with_caption), with the caption's faults written.
    // Throws NotANumber like the snapshot and current_caption.
    std::vector<RectDefinition> current_slots();
    // Writes why the layout is unusable into the fault variable of the field to mend, and
    // clears the others.
    void show_layout_fault(LayoutFault fault);
    std::optional<std::size_t> selected_row() const;
    void select_row(std::size_t row);
    // After a move: rebuild, select the row the entry moved to, redraw; nothing when none moved.
    void show_move(std::optional<std::size_t> moved_to);
    // Offers to take listed files that can no longer be read off the list; false when the run
    // is to end.
    bool drop_unreadable_files();
    // Places files with progress in session, starting on page 1 when first_page is set; true
    // when it was cancelled before the last image, after saying so.
    bool place_with_progress(HostSession& session, const std::vector<std::string>& files,
                             const std::vector<RectDefinition>& slot_list,
                             const CaptionSetting& caption, bool first_page);
    // The run's settings, for the support log.
    void note_run_settings(HostSession& session, std::size_t images, bool first_page);
    // Whether the main window may close now (asks about unexported work, or about the export
    // under way).
    bool may_close();
    // Closes the main window once the work under way has ended.
    void close_after_work();
    // action as the window's buttons run it: not while work runs.
    std::function<void()> when_idle(std::function<void()> action);

    std::unique_ptr<LoggedDialogs> logged_dialogs_;  // the dialogs given, and the support log
    Dialogs& dialogs_;
    std::unique_ptr<wait::WindowWork> own_work_;
    wait::WindowWork* work_;
    bool close_after_work_ = false;  // a close is to be made again once the work has ended
    std::unique_ptr<HostSessions> sessions_;
    std::shared_ptr<support_log::Journal> journal_;  // null: no support log
    std::function<void()> show_document_;
    ImageListModel* image_model_ = nullptr;
    std::unique_ptr<PreviewFonts> preview_fonts_;
    std::unique_ptr<CaptionFonts> caption_fonts_;
    std::unique_ptr<PreviewThumbnails> preview_thumbnails_;
    // The host that the last run placed into, when it keeps its document in this program.
    std::shared_ptr<host::UnsavedWork> placed_into_;
    QString last_folder_;  // the folder last read, where the chooser opens next; empty at first
    std::string listed_folder_;  // the same as the list's paths begin with (UTF-8, native)
    bool listed_with_subfolders_ = false;  // whether the list holds the folders below it too
    // When each photo was taken, as read for the captions and the date order; cleared with
    // every folder read.
    std::unordered_map<std::string, std::optional<TakenTime>> taken_times_;
    // The time a file was taken, for the preview: an unknown one counts as none until it has been
    // read off the window thread (the preview is then drawn again).
    std::optional<TakenTime> taken_time_of(const std::string& path);
    std::vector<std::string> taken_times_wanted_;  // by the last redraw, not yet asked for
    std::unique_ptr<TakenTimeReader> taken_time_reader_;
    Preset current_preset();
    void apply_preset(const Preset& preset);
    // Context of every connection, hook and timer that calls back into this object, so that none
    // of them outlives it.
    std::unique_ptr<QObject> callbacks_;
};

}  // namespace tavrelle

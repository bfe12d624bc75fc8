#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tavrelle {

// The answer to a question that may also be declined altogether.
enum class Answer { yes, no, cancel };

// A box that the window shows while it waits for the host. It is made when the wait begins and
// shown (show) once the wait has lasted a moment; it goes away when the object is destroyed.
class HostWaitView {
  public:
    virtual ~HostWaitView() = default;
    virtual void show() {}
    // True while the host has been refusing calls for a while: the box asks the user to close the
    // host's dialogs. False once the host answers again.
    virtual void set_busy(bool busy) { static_cast<void>(busy); }
    // True once the user has cancelled (the box's button, Esc or its close).
    virtual bool cancelled() const { return false; }
    // True while the wait queues behind a call to the host given up on before, which the host has
    // not answered yet; false once that call has ended.
    virtual void set_waiting_behind(bool behind) { static_cast<void>(behind); }
    // After a cancel, once the session puts back the host's view settings (retried while the host
    // is busy): the box stays and says so until the session ends.
    virtual void set_putting_back() {}
};

// What the window shows while a placement runs. update is called after each placed image, with
// the name of the file placed next (empty after the last); it returns false once the user has
// cancelled.
class PlacementProgressView : public HostWaitView {
  public:
    // Before the first image, with its file's name.
    virtual void starting(const QString& first_file) { static_cast<void>(first_file); }
    virtual bool update(std::size_t placed, std::size_t total, const QString& next_file) = 0;
};

// What the window shows while it reads something long on another thread (a folder tree, the
// photos' dates), made once that has lasted a moment. update is called a few times a second with
// the count so far (total 0: not known); it returns false once the user has cancelled. The view
// goes away when the object is destroyed.
class WorkProgressView {
  public:
    virtual ~WorkProgressView() = default;
    virtual bool update(std::size_t done, std::size_t total) = 0;
};

// Every modal interaction of the window, so that tests can answer and record them.
struct Dialogs {
    virtual ~Dialogs() = default;
    virtual void info(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    // True for yes.
    virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
    // The chosen folder as the chooser gives it; empty on cancel. The chooser opens in
    // start_folder, or where the platform likes when it is empty.
    virtual std::optional<QString> choose_folder(const QString& start_folder = QString()) = 0;

    // Yes, no or cancel (a third button; Esc and the window's close mean cancel). Without an own
    // implementation it is the yes/no question, which never answers cancel.
    virtual Answer ask_yes_no_cancel(const QString& title, const QString& text) {
        return ask_yes_no(title, text) ? Answer::yes : Answer::no;
    }
    // The yes/no question opened without a loop of its own, over whatever box shows: answered
    // gets the answer (true for yes) from the event loop. Without an own implementation it is
    // ask_yes_no, answered before this returns.
    virtual void ask_yes_no_later(const QString& title, const QString& text,
                                  std::function<void(bool)> answered) {
        answered(ask_yes_no(title, text));
    }
    // The box "InDesignに接続しています…" with "キャンセル", while the window waits for the host to
    // answer before a placement or a page-size reading; null shows nothing and never cancels.
    virtual std::unique_ptr<HostWaitView> connecting() { return nullptr; }
    // The progress of a placement of total images, made as the placement starts; null shows
    // nothing and never cancels.
    virtual std::unique_ptr<PlacementProgressView> placement_progress(std::size_t total) {
        static_cast<void>(total);
        return nullptr;
    }
    // The progress of long reading, titled title (what is read); null shows nothing and never
    // cancels.
    virtual std::unique_ptr<WorkProgressView> work_progress(const QString& title) {
        static_cast<void>(title);
        return nullptr;
    }
    // A file to write a preset to, or to read one from (a ".json" file); empty on cancel.
    virtual std::optional<QString> choose_save_file(const QString& title) {
        static_cast<void>(title);
        return std::nullopt;
    }
    virtual std::optional<QString> choose_open_file(const QString& title) {
        static_cast<void>(title);
        return std::nullopt;
    }
};

}  // namespace tavrelle

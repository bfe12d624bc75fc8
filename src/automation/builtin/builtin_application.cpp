#include "automation/builtin/builtin_application.h"

#include <QCoreApplication>

#include "automation/builtin/host_text.h"
#include "automation/builtin/script_engine.h"
#include "core/constants.h"

namespace tavrelle::host {

namespace {

// Set by the program before the first connection; none in a program without the window.
constinit BuiltinApplication::Presenter presenter = nullptr;

}  // namespace

// The one window of the built-in application; it always shows the current document.
class BuiltinApplication::ActiveWindow : public Window {
  public:
    explicit ActiveWindow(BuiltinApplication* application) : application_(application) {}

    std::shared_ptr<Page> active_page() override {
        const auto& document = application_->document();
        return document->pages()[static_cast<std::size_t>(document->active_page_index())];
    }

    void set_active_page(const std::shared_ptr<Page>& page) override {
        const auto& document = application_->document();
        const int index = document->page_index_of(page.get());
        if (index < 0)
            throw host_error(
                QStringLiteral("ActivePage: このウィンドウのドキュメントのページではありません。"));
        document->set_active_page_index(index);
    }

  private:
    BuiltinApplication* application_;
};

BuiltinApplication::BuiltinApplication()
    : changes_(std::make_shared<ChangeHub>()),
      document_(BuiltinDocument::create(A4_WIDTH_MM, A4_HEIGHT_MM, changes_)),
      window_(std::make_shared<ActiveWindow>(this)) {}

BuiltinApplication::~BuiltinApplication() = default;

void BuiltinApplication::do_script(const std::string& script, std::int64_t language,
                                   const std::vector<std::shared_ptr<Object>>& arguments) {
    if (language != ID_JAVASCRIPT)
        throw host_error(
            QStringLiteral("DoScript: スクリプト言語 %1 には対応していません（JavaScript のみ）。")
                .arg(language));
    const ChangeBatch batch(changes_.get());
    if (!scripts_) scripts_ = make_script_engine();
    scripts_->run(script, arguments);
}

void BuiltinApplication::new_document(double width_mm, double height_mm) {
    document_ = BuiltinDocument::create(width_mm, height_mm, changes_);
    changes_->changed();
}

void BuiltinApplication::present(bool asked) {
    if (presenter) presenter(*this, asked);
}

void BuiltinApplication::set_presenter(Presenter chosen) {
    presenter = chosen;
}

void BuiltinApplication::release_script_engine() {
    scripts_.reset();
}

BuiltinApplication& builtin_application() {
    // Never destroyed, since windows and callers may hold it until the very end; only the engine
    // goes with Qt's application object, which it must not outlive.
    static auto* const application = [] {
        auto* const made = new BuiltinApplication();
        qAddPostRoutine([] { builtin_application().release_script_engine(); });
        return made;
    }();
    return *application;
}

}  // namespace tavrelle::host

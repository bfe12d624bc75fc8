#include "gui/settings_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/caption.h"
#include "gui/box_layouts.h"
#include "gui/entry_guard.h"
#include "gui/number_variable.h"
#include "gui/text_variable.h"
#include "gui/widget_style.h"

namespace tavrelle {
namespace {

QLabel* heading(const QString& text, const QColor& colour = {}) {
    auto* label = new QLabel(text);
    label->setFont(default_font(10, true));
    // A default-constructed QColor is invalid, so a heading given no colour keeps the one its
    // palette has.
    if (colour.isValid()) set_foreground(label, colour);
    return label;
}

QLineEdit* field(TextVariable& variable, int chars) {
    auto* edit = new QLineEdit;
    variable.bind(edit);
    set_width_in_characters(edit, chars);
    return edit;
}

// Marks a field with a red frame and a hint while it must hold a number and its text is none, or
// while `fault` (when given) holds a reason. Only the look changes: the text is still written to
// the variable, and what the window does with it stays.
void mark_while_faulty(QLineEdit* field, bool number, TextVariable* fault) {
    const auto show_mark = [field = QPointer<QLineEdit>(field), number, fault] {
        if (!field) return;
        QString hint;
        try {
            if (number) parse_number(field->text());
            if (fault) hint = fault->get();
        } catch (const NotANumber&) {
            hint = QStringLiteral("数値を入力してください");
        }
        // Restyling costs more than a keystroke should; only a change of state restyles.
        if (field->toolTip() == hint) return;
        field->setStyleSheet(
            hint.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 2px solid red; }"));
        field->setToolTip(hint);
    };
    show_mark();
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [show_mark] { call_guarded(show_mark); });
    if (fault) fault->add_observer(show_mark);
}

QLineEdit* number_field(NumberVariable& variable, int chars, TextVariable* fault = nullptr) {
    QLineEdit* edit = field(variable, chars);
    mark_while_faulty(edit, true, fault);
    return edit;
}

QLineEdit* text_field(TextVariable& variable, int chars, TextVariable& fault) {
    QLineEdit* edit = field(variable, chars);
    mark_while_faulty(edit, false, &fault);
    return edit;
}

// Buttons that offer one choice share the variable; value is what this button stands for in it.
QRadioButton* radio(const QString& text, TextVariable& variable, const QString& value) {
    auto* button = new QRadioButton(text);
    variable.bind(button, value);
    return button;
}

QGroupBox* margin_frame(const SettingsVariables& variables) {
    auto* frame = new QGroupBox(QStringLiteral("外周の余白"));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(0);
    const struct {
        const char16_t* label;
        NumberVariable& variable;
        TextVariable& fault;
        int row, column;
    } cells[] = {{u"上:", variables.margin_top, variables.margin_height_fault, 0, 0},
                 {u"下:", variables.margin_bottom, variables.margin_height_fault, 0, 2},
                 {u"左:", variables.margin_left, variables.margin_width_fault, 1, 0},
                 {u"右:", variables.margin_right, variables.margin_width_fault, 1, 2}};
    for (const auto& cell : cells) {
        grid->addWidget(new QLabel(QString::fromUtf16(cell.label)), cell.row, cell.column,
                        Qt::AlignRight | Qt::AlignVCenter);
        grid->addLayout(padded(number_field(cell.variable, 5, &cell.fault), 5, 0), cell.row,
                        cell.column + 1);
    }
    grid->setColumnStretch(4, 1);  // the grid keeps its natural size at the top left
    return frame;
}

// Section 6: the caption's modes on one row, its height and size on the next, so that the pane
// still fits the window's first height.
QWidget* caption_frame(const SettingsVariables& variables) {
    const auto code = [](CaptionMode mode) { return QString::fromUtf8(caption_mode_code(mode)); };
    auto* modes = new QHBoxLayout;
    modes->setContentsMargins(0, 0, 0, 0);
    modes->setSpacing(10);
    modes->addWidget(
        radio(QStringLiteral("なし"), variables.caption_mode, code(CaptionMode::none)));
    modes->addWidget(
        radio(QStringLiteral("ファイル名"), variables.caption_mode, code(CaptionMode::file_name)));
    modes->addWidget(radio(QStringLiteral("ファイル名 (拡張子なし)"), variables.caption_mode,
                           code(CaptionMode::base_name_only)));
    modes->addStretch(1);
    auto* dates = new QHBoxLayout;
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setSpacing(10);
    dates->addWidget(
        radio(QStringLiteral("撮影日時"), variables.caption_mode, code(CaptionMode::taken_time)));
    dates->addWidget(radio(QStringLiteral("ファイル名 + 撮影日時"), variables.caption_mode,
                           code(CaptionMode::file_name_and_taken_time)));
    dates->addStretch(1);

    auto* sizes = new QHBoxLayout;
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->setSpacing(0);
    sizes->addWidget(new QLabel(QStringLiteral("高さ:")));
    sizes->addLayout(padded(
        number_field(variables.caption_height_mm, 5, &variables.caption_height_fault), 5, 0));
    sizes->addWidget(new QLabel(QStringLiteral("mm")));
    sizes->addSpacing(15);
    sizes->addWidget(new QLabel(QStringLiteral("文字サイズ:")));
    sizes->addLayout(
        padded(number_field(variables.caption_size_pt, 5, &variables.caption_size_fault), 5, 0));
    sizes->addWidget(new QLabel(QStringLiteral("pt")));
    sizes->addStretch(1);

    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(modes);
    column->addLayout(dates);
    column->addLayout(sizes);
    return frame;
}

}  // namespace

void build_settings_panel(const SettingsVariables& variables, const SettingsActions& actions,
                          QWidget* left_pane, QObject* callbacks) {
    // The sections scroll when the pane is too short for them (a laptop at 150 %); the run button
    // stays below them, always in view.
    auto* pane = new QVBoxLayout(left_pane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* sections = new QWidget;
    auto* panel = new QVBoxLayout(sections);
    panel->setContentsMargins(10, 10, 10, 0);
    panel->setSpacing(0);

    // The check box stands on the heading's row, over the field's end: beside the field it would
    // make the pane wider than the window leaves it, and a row of its own would push section 6
    // out of the first height.
    auto* subfolders = new QCheckBox(QStringLiteral("サブフォルダを含める"));
    variables.include_subfolders.bind_check_box(subfolders, QStringLiteral("1"),
                                                QStringLiteral("0"));
    auto* first_heading = new QHBoxLayout;
    first_heading->setContentsMargins(0, 0, 0, 0);
    first_heading->addWidget(heading(QStringLiteral("1. 写真フォルダを選択")));
    first_heading->addSpacing(10);
    first_heading->addWidget(subfolders);
    first_heading->addStretch(1);
    panel->addSpacing(5);
    panel->addLayout(first_heading);
    panel->addSpacing(5);
    auto* browse = new QPushButton(QStringLiteral("参照"));
    set_size_to_text(browse);
    on_click(browse, callbacks, actions.choose_folder);
    QLineEdit* folder = field(variables.folder_path, 25);
    // Return, or leaving a field whose text was edited, reads the folder typed there: the list
    // never stands beside a field that shows another folder.
    QObject::connect(folder, &QLineEdit::editingFinished, callbacks,
                     [read = actions.read_typed_folder] { call_guarded(read); });
    add_stacked(panel, row_container({folder, browse}), 0, 0);

    add_stacked(panel, heading(QStringLiteral("2. 基本設定 (単位: mm)")), 15, 5);
    add_stacked(panel, margin_frame(variables), 0, 0, {});
    auto* gap = new QWidget;
    auto* gap_row = new QHBoxLayout(gap);
    gap_row->setContentsMargins(0, 0, 0, 0);
    gap_row->setSpacing(0);
    gap_row->addWidget(new QLabel(QStringLiteral("写真間の隙間:")));
    gap_row->addLayout(
        padded(number_field(variables.padding_mm, 5, &variables.padding_fault), 5, 0));
    gap_row->addWidget(new QLabel(QStringLiteral("mm")));
    add_stacked(panel, gap, 5, 5);

    add_stacked(panel,
                heading(QStringLiteral("3. 行ごとの列数 (横の枚数)"), QColor(0x00, 0x64, 0x00)), 15,
                5);
    auto* rows = text_field(variables.row_config_str, 0, variables.row_config_fault);
    rows->setFont(family_font(QStringLiteral("Arial"), 11));
    set_width_in_characters(rows, 35);
    add_stacked(panel, rows, 0, 0);
    auto* hint = new QLabel(QStringLiteral("例: 5, 2  → (上段5枚、下段2枚)"));
    hint->setFont(default_font(9));
    set_foreground(hint, QColor(0x55, 0x55, 0x55));
    add_stacked(panel, hint, 0, 0);

    add_stacked(panel, heading(QStringLiteral("4. 行の高さ"), QColor(0x8b, 0x00, 0x00)), 15, 5);
    auto* manual = row_container(
        {radio(QStringLiteral("手動:"), variables.height_mode, QStringLiteral("manual")),
         text_field(variables.manual_ratio_str, 10, variables.manual_ratio_fault)});
    add_stacked(panel,
                column_container({radio(QStringLiteral("自動 (写真比率維持)"),
                                        variables.height_mode, QStringLiteral("auto")),
                                  radio(QStringLiteral("均等"), variables.height_mode,
                                        QStringLiteral("uniform")),
                                  manual}),
                0, 0);

    // On the heading's row, as the subfolders' box: a row of its own would push section 6 out of
    // the first height.
    auto* turn = new QCheckBox(QStringLiteral("向きを合わせて回転"));
    variables.turn_to_frame.bind_check_box(turn, QStringLiteral("1"), QStringLiteral("0"));
    auto* fit_heading = new QHBoxLayout;
    fit_heading->setContentsMargins(0, 0, 0, 0);
    fit_heading->addWidget(heading(QStringLiteral("5. フィット (画像の合わせ方)"), Qt::blue));
    fit_heading->addSpacing(10);
    fit_heading->addWidget(turn);
    fit_heading->addStretch(1);
    panel->addSpacing(15);
    panel->addLayout(fit_heading);
    panel->addSpacing(5);
    add_stacked(panel,
                column_container({radio(QStringLiteral("フレームに均等に流し込む"),
                                        variables.fit_mode, QStringLiteral("fill")),
                                  radio(QStringLiteral("全体を表示 (余白あり)"), variables.fit_mode,
                                        QStringLiteral("center")),
                                  radio(QStringLiteral("中央に100％で配置 (原寸)"),
                                        variables.fit_mode, QStringLiteral("actual_size")),
                                  radio(QStringLiteral("自動認識 (AI)"), variables.fit_mode,
                                        QStringLiteral("content_aware"))}),
                0, 0);

    add_stacked(panel, heading(QStringLiteral("6. キャプション"), QColor(0x8b, 0x00, 0x8b)), 15, 5);
    add_stacked(panel, caption_frame(variables), 0, 0, {});

    // The settings above and the page size, kept in a file and taken up again.
    auto* save = new QPushButton(QStringLiteral("設定を保存…"));
    auto* load = new QPushButton(QStringLiteral("設定を読み込み…"));
    for (QPushButton* button : {save, load}) set_size_to_text(button);
    on_click(save, callbacks, actions.save_preset);
    on_click(load, callbacks, actions.load_preset);
    add_stacked(panel, row_container({save, load}), 15, 0);

    auto* run = new QPushButton(QStringLiteral("InDesignに配置を実行"));
    set_background(run, QColor(0xdd, 0xdd, 0xdd));
    set_size_in_characters(run, 25, 2);
    on_click(run, callbacks, actions.run);
    // The run button keeps its padding (30 above, 30 below) while there is room; in a shorter pane
    // the padding and the sections' height give way, and the sections scroll.
    const auto run_padding = [] {
        return new QSpacerItem(0, 30, QSizePolicy::Minimum, QSizePolicy::Maximum);
    };
    panel->addStretch(1);
    scroll->setWidget(sections);
    pane->addWidget(scroll, 1);
    // Seldom needed (a first run on a new machine, or a fault to report), so small and beside the
    // run button.
    auto* check = new QPushButton(QStringLiteral("InDesignとの接続を確認"));
    check->setFont(default_font(8));
    on_click(check, callbacks, actions.check_host);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(run);
    buttons->addSpacing(6);
    if (actions.about) {
        // Below the host check's button, so that the row is no wider than before.
        auto* about = new QPushButton(QStringLiteral("バージョン情報"));
        about->setFont(default_font(8));
        on_click(about, callbacks, actions.about);
        auto* small = new QVBoxLayout;
        small->setSpacing(2);
        small->addWidget(check);
        small->addWidget(about);
        buttons->addLayout(small);
    } else {
        buttons->addWidget(check, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    pane->addSpacerItem(run_padding());
    pane->addLayout(buttons);
    if (actions.show_document) {
        auto* show = new QPushButton(QStringLiteral("内蔵ドキュメントを表示"));
        set_size_to_text(show);
        on_click(show, callbacks, actions.show_document);
        pane->addSpacing(5);
        pane->addWidget(show, 0, Qt::AlignHCenter);
    }
    pane->addSpacerItem(run_padding());
}

}  // namespace tavrelle

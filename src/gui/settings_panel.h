#pragma once

#include <functional>

class QObject;
class QWidget;

namespace tavrelle {

class NumberVariable;
class TextVariable;

// The state the settings panel shows and writes: every input is bound to one of these.
struct SettingsVariables {
    TextVariable& folder_path;
    TextVariable& include_subfolders;  // the check box "サブフォルダを含める": "1" or "0"
    NumberVariable& margin_top;
    NumberVariable& margin_bottom;
    NumberVariable& margin_left;
    NumberVariable& margin_right;
    NumberVariable& padding_mm;
    TextVariable& row_config_str;
    TextVariable& height_mode;
    TextVariable& manual_ratio_str;
    TextVariable& fit_mode;
    TextVariable& turn_to_frame;  // the check box "向きを合わせて回転": "1" or "0"
    TextVariable& caption_mode;   // a caption_mode_code
    NumberVariable& caption_height_mm;
    NumberVariable& caption_size_pt;
    // Why the window finds that the caption's height or size makes the layout unusable, shown
    // as that field's mark and tooltip; empty while it does not.
    TextVariable& caption_height_fault;
    TextVariable& caption_size_fault;
    // The same for the rows, the manual ratios, the left and right margins, the top and bottom
    // margins, and the gap.
    TextVariable& row_config_fault;
    TextVariable& manual_ratio_fault;
    TextVariable& margin_width_fault;
    TextVariable& margin_height_fault;
    TextVariable& padding_fault;
};

// What the settings panel may ask of the window. Each is called guarded: what it throws ends
// that call only.
struct SettingsActions {
    std::function<void()> choose_folder;      // the browse button "参照"
    std::function<void()> read_typed_folder;  // Return in, or leaving, the edited folder field
    std::function<void()> run;                // the run button
    std::function<void()> check_host;         // the button "InDesignとの接続を確認"
    // "内蔵ドキュメントを表示" under the run button; without it, no such button (a host that
    // shows its document itself).
    std::function<void()> show_document;
    std::function<void()> save_preset;  // "設定を保存…"
    std::function<void()> load_preset;  // "設定を読み込み…"
    // "バージョン情報", beside the host check's button; without it, no such button.
    std::function<void()> about;
};

// Fills left_pane with the six settings sections and the preset buttons, the run button with the
// host check's button beside it, and the document button below them, each input bound to its
// variable; the variables must outlive the widgets. A margin, gap or caption number field is
// marked while its text is no number; every field with a fault variable, also while its fault
// says why, the reason as its tooltip. The buttons
// and Return call the actions while callbacks lives.
void build_settings_panel(const SettingsVariables& variables, const SettingsActions& actions,
                          QWidget* left_pane, QObject* callbacks);

}  // namespace tavrelle

#pragma once

// "バージョン情報": the program's name, version and licence, the libraries it uses with their
// licences, the folder of the support log with a button that opens it, and the guide.

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

namespace tavrelle {

// The guide, one HTML file: guide/index.html beside the program (the Windows package), else the
// one this build made; empty when there is none.
QString guide_file();

class AboutDialog : public QDialog {
  public:
    // log_folder is where the support log goes (empty: none); open_url opens a folder in the
    // system's own program; show_guide opens the guide.
    AboutDialog(QWidget* parent, const QString& log_folder,
                std::function<bool(const QUrl&)> open_url, std::function<void()> show_guide);
};

}  // namespace tavrelle

#pragma once

namespace tavrelle {

// `tavrelle sheet FOLDER -o OUT.pdf [options]`: lays the folder's pictures out on the built-in
// document as the window would with the same settings and exports its PDF, without a window.
// Progress ("12/500" for each picture placed, "ページ 3/42" for each page exported) and a line per
// picture drawn as a placeholder go to standard error. Returns
// the exit code: 0 when the PDF was written; 1 when the input is refused by the window's rules
// (a folder that cannot be read, no picture, no slot, a preset that is not one) or the PDF
// cannot be written, with no file written; 2 for a usage error. argv[1] is "sheet".
int run_sheet_command(int argc, char** argv);

}  // namespace tavrelle

#include "gui/font_faces.h"

namespace tavrelle {

// Elsewhere fontconfig and FreeType draw every face, with outlines or without.
void keep_faces_without_outlines_out() {}

}  // namespace tavrelle

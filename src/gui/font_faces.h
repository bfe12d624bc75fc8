#pragma once

namespace tavrelle {

// Keeps the faces that have no outlines (a colour-bitmap emoji face, for one) out of Qt's font
// database on Windows; elsewhere it does nothing. Qt's Windows font engine reads a face's outline
// metrics without looking whether the system gave any, and for such a face reads a name at a
// wild offset and faults. Any face can be reached: a character that the asked-for families lack
// (the sync button's emoji where there is no emoji face with outlines) is looked up in every
// family Qt knows, in turn. So the faces Qt enumerates pass through a filter that leaves out each
// one for which the system has no outline metrics. Once, before QApplication.
void keep_faces_without_outlines_out();

}  // namespace tavrelle

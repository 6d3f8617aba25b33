#pragma once
// The images of the skins, drawn with QPainter so that they can be redrawn from source at any time.

#include <QString>

namespace tarn::preview {

// Writes every image below `res_dir` (logo.png and skins/images/*.png). Returns false and names
// the file in `error` when one cannot be written.
bool draw_artwork(const QString& res_dir, QString* error);

}  // namespace tarn::preview

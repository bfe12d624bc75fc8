// Compiled without the project's options target: the headers must bring what they need.

#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/page_renderer.h"
#include "automation/builtin/pdf_export.h"
#include "imaging/image_probe.h"
#include "imaging/scaled_image_cache.h"

int main() {
    return tavrelle::imaging::FileStamp{} == tavrelle::imaging::FileStamp{} ? 0 : 1;
}

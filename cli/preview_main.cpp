// skyfork-preview: the program `skyfork preview` becomes to serve its page
// (preview_program.h says why it is a program of its own).
#include "app.h"
#include "preview_program.h"

int main(int argc, char** argv) {
    skyfork::cli::ServePreviewWith(&skyfork::cli::ServePreview);
    return skyfork::cli::RunApp(argc, argv);
}

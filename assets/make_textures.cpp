// make-textures OUTDIR: draws the game's pictures into OUTDIR (the textures
// folder of the application folder) and a contact sheet of them for review.
#include "image_files.h"
#include "pictures.h"
#include "preview.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Renders, writes and collects one picture at a time and stops at the first failure, leaving files
// already written in place. The contact sheet comes last, so it is made only when every picture
// was saved. Returns 2 for wrong usage and 1 for a failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-textures OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "make-textures: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<assets::SheetEntry> sheet;
  for (const assets::Picture& p : assets::PictureTable()) {
    assets::Image img = assets::Render(p);
    // Only the DXT5 case replaces this copy, with the decompressed pixels, so the contact sheet
    // shows the compression loss.
    assets::Image loaded = img;  // what the game's loader will see
    const std::string path = (out / p.file).string();
    std::string err;
    bool ok = false;
    switch (p.kind) {
      case assets::FileKind::Dxt5:
        ok = assets::WriteDds(path, img, assets::DdsFormat::Dxt5, &loaded, &err);
        break;
      case assets::FileKind::Dds32:
        ok = assets::WriteDds(path, img, assets::DdsFormat::Argb8888, nullptr, &err);
        break;
      case assets::FileKind::Bmp:
        // A non-zero key asks for the 32-bit form with alpha; key 0 writes 24 bits and drops
        // alpha.
        ok = assets::WriteBmp(path, img, p.key != 0, &err);
        break;
      case assets::FileKind::Png:
        ok = assets::WritePng(path, img, &err);
        break;
    }
    if (!ok) {
      std::fprintf(stderr, "make-textures: %s\n", err.c_str());
      return 1;
    }
    sheet.push_back({&p, std::move(loaded)});
  }
  std::string err;
  if (!assets::WriteContactSheet((out / "contact_sheet.png").string(), sheet, &err)) {
    std::fprintf(stderr, "make-textures: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

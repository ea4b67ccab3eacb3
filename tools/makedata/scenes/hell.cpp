// The hell scene file and its writer.
#include "tools/makedata/scenes/hell.h"

#include <cstdio>
#include <vector>

#include "tools/makedata/data_file.h"
#include "tools/makedata/lettering.h"

namespace makedata {

namespace {

bool WriteCreditCards(const std::string& outDir, std::string& error)
{
    const FontChoice font = FindBlackletterFont();
    if (font.path.empty()) {
        error = "no font for the credit cards: install the package fonts-gamaliel (or fonts-dejavu-core)";
        return false;
    }
    Lettering lettering;
    if (!lettering.Open(font.path, error)) return false;
    for (int card = 0; card < 4; ++card) {
        for (int frame = 0; frame < CreditCardFrames; ++frame) {
            const gfx::Image image = PaintCreditCard(lettering, card, frame);
            std::vector<uint8_t> jpeg;
            std::string reason;
            if (!gfx::EncodeJpeg(image.pixels.data(), image.width, image.height, 0, 92, &jpeg, &reason)) {
                error = CreditCardFile(card, frame) + ": " + reason;
                return false;
            }
            if (!WriteDataFile(outDir + "/" + CreditCardFile(card, frame), jpeg, error)) return false;
        }
    }
    return true;
}

}  // namespace

bool WriteHellScene(const std::string& outDir, std::string& error)
{
    return WriteCreditCards(outDir, error);
}

}  // namespace makedata

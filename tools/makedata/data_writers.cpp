/*
 * Ties a progress text to the function that makes those files, and hands the table out by
 * reference. A caller walks the rows and calls write with the output folder and an error string,
 * so a new writer takes part once it has a row with that signature.
 */
#include "tools/makedata/data_writers.h"

#include "tools/makedata/overlay_font.h"
#include "tools/makedata/progress_pictures.h"
#include "tools/makedata/scenes/candle.h"
#include "tools/makedata/scenes/finale.h"
#include "tools/makedata/scenes/graveyard.h"
#include "tools/makedata/scenes/hall.h"
#include "tools/makedata/scenes/hell.h"
#include "tools/makedata/scenes/opening.h"
#include "tools/makedata/scenes/tunnel.h"
#include "tools/makedata/song_goth.h"

namespace makedata {

const std::vector<DataWriter>& DataWriters()
{
    // Built on the first call and kept afterwards, so the reference stays valid. The texts are
    // labels: a writer never receives its own, so editing one moves no file.
    static const std::vector<DataWriter> writers = {
        {"song GOTH03.XM", WriteGothSong},
        {"progress pictures textures/Loading/loading0..8.jpg", WriteProgressPictures},
        {"opening scene geometry/begin.3ds with its pictures", WriteOpeningScene},
        {"hall scene geometry/scene2.3ds with its pictures, flames and title card", WriteHallScene},
        {"graveyard scene geometry/tree2.3ds with its pictures and textures/psys02.jpg", WriteGraveyardScene},
        {"tunnel scene geometry/tunnel.3ds with its pictures", WriteTunnelScene},
        {"hell geometry/hell.3ds, its textures and textures/credits/", WriteHellScene},
        {"scene geometry/greets.3ds and textures/greets/", WriteCandleScene},
        {"scene geometry/demon.3ds and textures/demon/", WriteFinaleScene},
        {"the overlay's glyphs textures/overlay_font.png", WriteOverlayFont},
    };
    return writers;
}

}  // namespace makedata

#include "tools/makedata/data_writers.h"

#include "tools/makedata/progress_pictures.h"
#include "tools/makedata/scenes/hell.h"
#include "tools/makedata/scenes/opening.h"
#include "tools/makedata/song_goth.h"

namespace makedata {

const std::vector<DataWriter>& DataWriters()
{
    static const std::vector<DataWriter> writers = {
        {"song GOTH03.XM", WriteGothSong},
        {"progress pictures textures/Loading/loading0..8.jpg", WriteProgressPictures},
        {"opening scene geometry/begin.3ds with its pictures", WriteOpeningScene},
        {"hell geometry/hell.3ds, its textures and textures/credits/", WriteHellScene},
    };
    return writers;
}

}  // namespace makedata

// Copying what the current draw target shows into a graphic, so that it can be drawn back
// after something was shown over it for a moment (the window background picture).
#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphicsDevice.h"
#include "QzScreen.h"

int CopyDrawTargetIntoGraph(int graph)
{
    GraphRecord* record = GetGraphRecord(graph);
    if (record == nullptr) return -1;
    if (g_device.hardwareActive == 0) {
        MEMIMG* target = CurrentSoftwareTarget();
        if (target == nullptr || record->softImageValid == 0) return -1;
        const ImageRect whole{0, 0, record->width, record->height};
        return CopyMemImgRect(&record->softImage, target, &whole, 0, 0) == 0 ? 0 : -1;
    }
    qzp::IDirect3DSurface9* source = CurrentTargetSurface();
    if (g_device.device == nullptr || source == nullptr) return -1;
    FlushDrawBatch();
    EndSceneIfOpen();
    // Each tile takes its part of the target: the tile's place in the graphic is its place
    // in the target.
    const DrawTile* tiles = GraphTiles(record);
    for (int i = 0; i < record->tileCount; ++i) {
        const DrawTile& t = tiles[i];
        if (t.tile == nullptr || t.tile->surface == nullptr) return -1;
        const qzp::RECT from{t.x, t.y, t.x + t.width, t.y + t.height};
        const qzp::RECT to{t.u, t.v, t.u + t.width, t.v + t.height};
        if (g_device.device->StretchRect(source, &from, t.tile->surface, &to, qzp::D3DTEXF_NONE) != qzp::D3D_OK) {
            return -1;
        }
    }
    return 0;
}

// Graphic handles: the records behind a graphic handle, the texture sets they share, the
// tile lists they are drawn from, and the steps that make, fill, derive, delete and restore
// them. Internal to the graphics units; programs use the calls in QzLib.h.
//
// A graphic is a rectangle of a TextureSet. A loaded picture makes one set (cut into
// power-of-two textures no larger than the maximum texture size); divided and derived
// graphics point into the same set, which lives while any graphic refers to it. Each
// graphic keeps the list of texture tiles it covers (DrawTile), with the corners already
// worked out, so drawing is a walk over that list. In software drawing mode the set holds one
// software image (MEMIMG) instead of textures, and each graphic is a view onto it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../../Platform/Direct3D/QzpD3D9.h"
#include "QzHandle.h"
#include "QzLib.h"
#include "QzMemImg.h"

// ---- Creation settings ------------------------------------------------------------------
struct GraphCreateParams {
    uint32_t transColor;        // 0x00RRGGBB
    int useTransColor;
    int transFromCorner;
    int alphaFromTrans;
    int alphaTest;
    int colorDepth;             // 0 automatic, 16, 32 (64, 128 with float channels)
    int unmanaged;
    int drawable;
    int drawableAlpha;
    int drawableDepth;
    int channelCount;
    int channelBits;
    int floatChannels;
    int multiSampleType, multiSampleQuality;
    int mipLevels;              // 1, or -1 the full chain
    int maxTextureSize;         // 0 the device's
    int force32BitAlpha;
};
// A copy of the current settings (what a load takes when it starts).
GraphCreateParams CurrentGraphCreateParams();

// ---- Texture sets -----------------------------------------------------------------------
// The kind key: what decides the texture format and pool.
struct TextureKind {
    unsigned char hardware, alpha, drawable, software, managed, blockFormat, mipLevels, alphaTest;
    unsigned char floatChannels, colorBits, channelCount, channelBits, force32Alpha, useTransColor,
        multiSampleType, multiSampleQuality;
};

struct TextureTile {
    qzp::IDirect3DTexture9* texture;
    qzp::IDirect3DSurface9* surface;        // level 0
    qzp::IDirect3DSurface9* multiSample;    // drawable graphics with multisampling
    qzp::IDirect3DSurface9* depth;
    int x, y;                               // in the set's image
    int usedWidth, usedHeight;              // the part the image covers
    int textureWidth, textureHeight;
};

struct TextureSet {
    int refCount;
    int formatRow;
    TextureKind kind;
    uint32_t transColor;                    // 0x00RRGGBB
    int width, height;
    int needsDepth;
    int mipLevels;
    MEMIMG softImage;                       // software mode: the whole image
    int softImageValid;
    int tileCount;
    TextureTile* tiles;                     // tileCount entries, allocated with the set
};

// Where a graphic's pixels came from, for refilling them after the device was re-created.
enum GraphSourceKind { kGraphSourceNone = 0, kGraphSourceFile, kGraphSourceMemory, kGraphSourceImage };
struct GraphReloadSource {
    int refCount;
    int kind;
    int reverse;
    char path[260];
    void* data;                             // memory: the file bytes (copied)
    int size;
    void* alphaData;
    int alphaSize;
    BASEIMAGE image;                        // image: copies of the base images
    BASEIMAGE alphaImage;
    int hasAlphaImage;
};

// ---- Graphic records --------------------------------------------------------------------
struct DrawCorner {
    float x, y;                             // graphic pixels
    float u, v;                             // texture coordinates (0..1)
};
struct DrawTile {
    int x, y;                               // the visible part inside the graphic
    int u, v;                               // the visible part inside the texture (texels)
    int width, height;
    DrawCorner corners[4];                  // top-left, top-right, bottom-left, bottom-right
    unsigned char diagonal[4];
    TextureTile* tile;
};

constexpr int kGraphInlineTiles = 4;
struct GraphRecord {
    HandleHeader header;
    TextureSet* set;
    int imageX, imageY;                     // inside the set's image
    int sourceX, sourceY;                   // inside the loaded image
    int width, height;
    MEMIMG softImage;                       // software mode: a view of the set's image
    int softImageValid;
    GraphReloadSource* reload;
    int movie;
    int* releasedFlag;
    int tileCount;
    DrawTile tileSpace[kGraphInlineTiles];  // grows with the record; use GraphTiles()
};
inline DrawTile* GraphTiles(GraphRecord* graph)
{
    return reinterpret_cast<DrawTile*>(reinterpret_cast<unsigned char*>(graph) + offsetof(GraphRecord, tileSpace));
}
constexpr int kGraphRecordBytes = sizeof(GraphRecord) > 488 ? static_cast<int>(sizeof(GraphRecord)) : 488;

// The record of a ready graphic (not loading), or null.
GraphRecord* GetGraphRecord(int handle);
// The record of a live graphic, loading or not, or null.
GraphRecord* GetGraphRecordAny(int handle);

// ---- Table, creation and deletion (QzGraphHandle.cpp) -----------------------------------
int InitGraphHandleTable();
// Fills a new graphic (reuse 0) or refills an existing one of the same size (reuse 1). On
// failure the caller deletes the handle (a loader thread cannot).
int BuildGraphFromImage(const GraphCreateParams* params, int reuse, int handle, BASEIMAGE* image,
                        BASEIMAGE* alphaImage, int flag);
int CreateDivGraphFromGraphImage(const GraphCreateParams* params, int reuse, int sourceHandle, BASEIMAGE* image,
                                 BASEIMAGE* alphaImage, int count, int columns, int rows, int pieceWidth,
                                 int pieceHeight, int* handles, int reverse);
// The graphic's reload source (one reference more), or null for none.
void SetGraphReloadSource(GraphRecord* graph, GraphReloadSource* source);
GraphReloadSource* NewGraphReloadSource(int kind);
void ReleaseGraphReloadSource(GraphReloadSource* source);
// 1 when the graphic can be a draw target.
int IsGraphDrawable(const GraphRecord* graph);

// ---- Textures (QzGraphTexture.cpp) ------------------------------------------------------
// Splits one side into texture sizes; returns the number of pieces (at most maxPieces).
int SplitTextureAxis(int maximum, int length, int forcePow2, int* pieces, int maxPieces);
// The format row for a kind key.
int ChooseGraphFormatRow(const TextureKind& kind);
int SetupGraphTextures(GraphRecord* graph, const GraphCreateParams* params, int width, int height, int alpha,
                       int blockFormat);
int CreateGraphTextures(TextureSet* set);
void ReleaseTextureSetObjects(TextureSet* set);
// Builds (or rebuilds) the graphic's tile list; may move the record: returns the new one.
GraphRecord* BuildGraphTileList(GraphRecord* graph);
// Transfers (part of) an image into the graphic's textures: the image's (srcX, srcY) lands
// on the graphic's top-left.
int TransferImageToGraph(GraphRecord* graph, BASEIMAGE* image, BASEIMAGE* alphaImage, int srcX, int srcY,
                         int useTransColor);
// The same for the part `area` of the graphic (graphic coordinates): the image's (srcX, srcY)
// still lands on the graphic's top-left, only the pixels inside the area are written.
int TransferImageAreaToGraph(GraphRecord* graph, BASEIMAGE* image, BASEIMAGE* alphaImage, int srcX, int srcY,
                             int useTransColor, const ImageRect& area);

// ---- Staging surfaces and textures (QzGraphStaging.cpp) ---------------------------------
// A system-memory surface of that format and size, reused when one is free (its pixels are
// whatever it held last), or null when none can be made. Given back after the transfer.
qzp::IDirect3DSurface9* TakeStagingSurface(qzp::D3DFORMAT format, int width, int height);
void GiveBackStagingSurface(qzp::IDirect3DSurface9* surface);
// A system-memory texture of that format, size and level count from the small pool of them,
// its level 0 cleared to zero (as a new one is). When every texture of the pool is in use the
// caller waits for one to come back, sleeping 1 ms between looks and, on the main thread,
// running the message pump; null when the pump reports the end of the program or no texture
// can be made. Given back after the transfer.
qzp::IDirect3DTexture9* TakeStagingTexture(qzp::D3DFORMAT format, int width, int height, int levels);
void GiveBackStagingTexture(qzp::IDirect3DTexture9* texture);
// Lets the kept surfaces and textures go (with the device's other objects).
void ReleaseStagingSurfaces();

// ---- Device loss (QzGraphRestore.cpp) ---------------------------------------------------
int ReleaseGraphDeviceObjects();
int RecreateGraphDeviceObjects();
int RestoreGraphContents();

// ---- Drawing support (QzDrawGraph.cpp) ------------------------------------------------------
// The software image drawing goes to: the selected graphic's, else the screen's.
MEMIMG* CurrentSoftwareTarget();

// ---- Copies (QzGraphCopy.cpp) -------------------------------------------------------------
// Copies the current draw target's pixels from its top-left corner into the whole of a
// graphic (a drawable one in Direct3D mode): the screen kept while something is shown over
// it for a moment. 0, or -1.
int CopyDrawTargetIntoGraph(int graph);

/* The contract between the emulated PC and the picture library it loads only
 * when a door asks for a preview (gifspect-preview.so): plain C types and
 * one entry point, so the library can be built, shipped and left out on its
 * own, and neither side has to share a C++ runtime with the other. The
 * version tells a mismatched pair apart before anything is read. */
#ifndef GIFSPECT_PLATFORM_PREVIEW_ABI_H
#define GIFSPECT_PLATFORM_PREVIEW_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GIFSPECT_PREVIEW_ABI_VERSION 2u
#define GIFSPECT_PREVIEW_ENTRY_NAME "gifspect_preview_render"

/* The text area a picture is fitted into: the door's window less its last
 * row, which keeps the "Press any key" line. */
#define GIFSPECT_PREVIEW_COLUMNS 80
#define GIFSPECT_PREVIEW_ROWS 23

/* Gives up to count bytes of the picture file from where the last call
 * stopped: the number given, 0 at its end, -1 on a read error. */
typedef long (*gifspect_preview_read_fn)(void* context, uint8_t* buffer, size_t count);

/* Asked now and then while a picture is decoded (before every read and every
 * row of the image): 0 stops the decode at once, and the call gives
 * GIFSPECT_PREVIEW_STOPPED. The host answers from what it watches meanwhile
 * (its signals, its lines, its clock); the library keeps no clock of its own. */
typedef int (*gifspect_preview_go_on_fn)(void* context);

typedef struct {
    uint32_t abi_version;  /* GIFSPECT_PREVIEW_ABI_VERSION */
    /* A logical screen or first image of more pixels is refused before a
     * pixel is decoded. */
    uint32_t most_pixels;
    gifspect_preview_read_fn read;
    void* read_context;
    /* The first image must begin within this many bytes of the file: what
     * comes before it (comments, application data) is bounded; 0 sets no
     * bound. */
    uint32_t most_bytes_before_image;
    gifspect_preview_go_on_fn go_on; /* NULL: the decode is never stopped */
    void* go_on_context;
} gifspect_preview_request;

typedef struct {
    uint8_t glyph;     /* CP437: space, 0xDB full, 0xDF upper, 0xDC lower, 0xDD left, 0xDE right, 0xB0-0xB2 shades */
    uint8_t attribute; /* PC text attribute: foreground in bits 0-3, background in bits 4-6, bit 7 clear */
    uint8_t plain;     /* an ASCII character of the cell's brightness, for a terminal without colour */
} gifspect_preview_cell;

typedef struct {
    /* The picture's rectangle inside the area, counted from 0; cells outside
     * it are not set. */
    uint16_t left;
    uint16_t top;
    uint16_t columns;
    uint16_t rows;
    gifspect_preview_cell cells[GIFSPECT_PREVIEW_ROWS][GIFSPECT_PREVIEW_COLUMNS];
} gifspect_preview_picture;

typedef enum {
    GIFSPECT_PREVIEW_DRAWN = 0,
    GIFSPECT_PREVIEW_WRONG_VERSION,
    GIFSPECT_PREVIEW_NOT_A_GIF,
    GIFSPECT_PREVIEW_NO_SIZE,           /* a logical screen 0 pixels wide or high */
    GIFSPECT_PREVIEW_TOO_LARGE,         /* above most_pixels */
    GIFSPECT_PREVIEW_FRAME_OUTSIDE,     /* the first image does not lie inside the logical screen */
    GIFSPECT_PREVIEW_NO_IMAGE,          /* the file ends (properly) before any image */
    GIFSPECT_PREVIEW_NO_COLOURS,        /* neither a local nor a global colour table */
    GIFSPECT_PREVIEW_DAMAGED,           /* bad LZW codes or broken blocks */
    GIFSPECT_PREVIEW_TRUNCATED,         /* the bytes end inside the picture */
    GIFSPECT_PREVIEW_OUT_OF_MEMORY,
    GIFSPECT_PREVIEW_TOO_MUCH_BEFORE_IMAGE, /* the first image does not begin within most_bytes_before_image */
    GIFSPECT_PREVIEW_STOPPED                /* go_on said 0 */
} gifspect_preview_result;

typedef int (*gifspect_preview_render_fn)(const gifspect_preview_request* request,
                                          gifspect_preview_picture* picture);

/* Reads the picture's header and first image through request->read, and no
 * further: a thousand-frame animation costs what its first frame costs. */
int gifspect_preview_render(const gifspect_preview_request* request, gifspect_preview_picture* picture);

#ifdef __cplusplus
}
#endif

#endif

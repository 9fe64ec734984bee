// vantrel: a small 2D renderer on OpenGL 4.6 core with direct state access.
// Quads are transformed on the CPU and queued into vertex batches; each batch is drawn with one
// glDrawArrays when it fills up, when its texture units run out, or at flush_batches().
// Render state, set once by create_window(): alpha blending on
// (glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)), no scissor, no depth test, no face culling.
// Between its calls the library leaves GL in that state: a draw with another blend mode or a
// clip (sprites, text, shapes) puts it back when it has drawn, early or at flush_batches(). It
// leaves bound, as its last call left them: the framebuffer and viewport (the window's, or a
// render target's until end_render_target()), uniform binding 0 (set_camera's block), texture
// units 0-32 and shader storage binding 0; no program and no vertex array.
#pragma once

#include <glad/gl.h>
// glad provides the GL declarations; GLFW must not pull in the system's GL header as well.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "raymath.h"

// ---------------------------------------------------------------------------------------------
// Logging and process exit

// printf to standard output, flushed at once so a line survives a following exit or abort even
// when standard output is a pipe.
__attribute__((format(printf, 1, 2))) void log_printf(const char *format, ...);

// One line on standard error, then exit(-1): memory for a long-lived object could not be had.
[[noreturn]] void fail_out_of_memory(const char *what, uint64_t bytes);

// ---------------------------------------------------------------------------------------------
// GrowList: the one growable list. A zeroed list is empty and owns no storage.

// A growable array of trivially copyable T; {} is an empty list that owns no storage.
template <typename T>
struct GrowList {
    T *items;
    uint64_t count;    // elements stored
    uint64_t capacity; // elements the storage holds
};

// Appends by value, so appending one of the list's own elements is safe across the realloc.
// Capacities run 1, 3, 7, 15, ...; when the storage cannot grow the process ends.
template <typename T>
void grow_list_append(GrowList<T> *list, T item) {
    static_assert(std::is_trivially_copyable_v<T>, "GrowList moves its elements with realloc");
    if (list->count >= list->capacity) {
        uint64_t capacity = 2 * list->capacity + 1;
        if (capacity < list->capacity || capacity > SIZE_MAX / sizeof(T)) {
            fail_out_of_memory("a list", UINT64_MAX);
        }
        void *items = realloc(list->items, capacity * sizeof(T));
        if (items == nullptr) {
            fail_out_of_memory("a list", capacity * sizeof(T));
        }
        list->items = static_cast<T *>(items);
        list->capacity = capacity;
    }
    list->items[list->count] = item;
    list->count += 1;
}

// ---------------------------------------------------------------------------------------------
// Window and GL context (src/window.cpp)

extern bool gl_initialized; // GLFW is up and the context hints are set

// Starts GLFW and sets the core-profile hints for GL major.minor (the version is logged as asked,
// not as delivered); exits with 255 if GLFW cannot start. Window hints set after it are kept.
void init_gl(int major, int minor);
// Opens a width x height window (screen coordinates) with a current context, GL loaded through
// glad, the viewport, a resize callback and alpha blending; runs init_gl(4, 6) first unless GLFW
// is up. Never returns on failure: one line, then exit status 255.
GLFWwindow *create_window(int width, int height, const char *title);
// The resize callback create_window installs: the viewport follows the framebuffer (pixels).
void framebuffer_size_callback(GLFWwindow *window, int width, int height);

void enable_debug_output(); // driver messages above notification severity go to the log
// The debug callback enable_debug_output installs: one "[source] TYPE (SEVERITY): id, message"
// line a message, possibly late and from the driver's thread; keeps no state.
void GLAPIENTRY message_callback(GLenum source, GLenum type, GLuint id, GLenum severity,
                                 GLsizei length, const GLchar *message, const void *user_param);

// ---------------------------------------------------------------------------------------------
// Vertex batches (src/batch.cpp)

// One vertex attribute of a batch's layout, at the location of its place in the list.
struct VertexAttribute {
    GLenum type;        // component type, e.g. GL_FLOAT
    uint64_t type_size; // bytes per component
    int32_t components; // 1 to 4
};

// A vertex batch: CPU storage for the vertices of its next draw call, with their GL buffer,
// vertex array and program; made by new_batch, owned by `batches`, never released.
struct Batch {
    GLuint vbo;
    GLuint vao;
    GLuint program;            // 0 until the creating renderer links one
    uint8_t *vertices;         // vertex_size * capacity bytes
    uint8_t *cursor;           // where the next vertex goes; == vertices when empty
    uint64_t vertex_size;      // bytes per vertex (per record in a pulled batch)
    uint32_t vertex_count;     // queued since the last flush (records in a pulled batch)
    uint32_t capacity;         // in vertices (records in a pulled batch)
    GrowList<VertexAttribute> attributes; // in attribute-location order
    uint32_t draw_calls;       // flushes since flush_batches last reset it
    uint32_t vertices_drawn;   // vertices flushed since flush_batches last reset it
    void *user_data;           // the renderer's own state
    void (*flush_callback)(Batch *batch); // run by every flush before the upload
    uint32_t record_vertices;   // 0: glDrawArrays of the vertices; else each record is pulled
    uint32_t vertices_per_draw; // pulled batches: the most vertices one sub-draw holds
    // Pulled batches: the vertices a record draws at this flush alone, when its callback's program
    // draws fewer than record_vertices (a divisor of vertices_per_draw); 0 after every flush.
    uint32_t flush_record_vertices;
};

extern GrowList<Batch *> batches; // every batch, in creation order; owns them

// A registered batch of `capacity` vertices of vertex_size bytes: CPU storage and an immutable GL
// buffer of that size, no program yet. Storage that cannot be had ends the process (255).
Batch *new_batch(uint64_t vertex_size, uint32_t capacity);
// Adds the next attribute (locations 0, 1, ... in call order); batch_build_layout records them
// all, tightly packed in that order, in the batch's vertex array.
void batch_push_attribute(Batch *batch, VertexAttribute attribute);
void batch_build_layout(Batch *batch); // after the last batch_push_attribute

// The one capacity check. It is >= rather than >: vertices that would fill the batch exactly
// still flush it first, so a batch never holds `capacity` vertices. Inline, because every quad
// asks it and a call there makes the quad's vertex math spill around it.
inline bool batch_would_overflow(Batch *batch, uint32_t vertices) {
    uint32_t after = batch->vertex_count + vertices;
    return batch->vertex_size * after >= batch->vertex_size * batch->capacity;
}

// Optional, for renderers that write one record a shape and whose vertex shader reads the records
// itself (vertex pulling): the batch's buffer is bound as shader storage buffer
// pulled_records_binding, and a flush draws `vertices` vertices a record as triangles, the
// record's index being gl_VertexID / vertices. The draw is one glMultiDrawArrays of sub-draws of
// at most `vertices_per_draw` vertices (a multiple of `vertices`), one draw call in frame_stats.
// Call instead of batch_build_layout; a batch that never calls this draws with glDrawArrays.
void batch_draw_pulled(Batch *batch, uint32_t vertices, uint32_t vertices_per_draw);
inline constexpr GLuint pulled_records_binding = 0; // the shader storage binding of a pulled batch

// Runs the batch's flush_callback, uploads exactly the queued bytes, issues its one draw call (an
// empty batch too) and empties it; counts into draw_calls, vertices_drawn and frame_stats. GL's
// blend and scissor are as create_window set them afterwards, whatever the draw used.
void flush_batch(Batch *batch);
// Flushes every batch in creation order, each batch's counters reset just before its flush; once
// a frame, before the swap. Asserts that no render target is begun.
void flush_batches();
void draw_vertices(GLuint vao, uint32_t count); // the glDrawArrays of triangles a flush issues
// A pulled batch's draw: sub-draws of at most `per_draw` vertices covering 0 to count, in one
// glMultiDrawArrays of triangles.
void draw_vertices_split(GLuint vao, uint32_t count, uint32_t per_draw);
// The same from vertex `start` (whole records) to start + count: gl_VertexID counts from start,
// so a range of records in the middle of a buffer draws as itself.
void draw_vertices_split_from(GLuint vao, uint32_t start, uint32_t count, uint32_t per_draw);
// A draw no flush made (a sprite mesh's), counted in frame_stats as one draw call with its
// vertices and the bytes its upload sent.
void count_draw(uint64_t vertices, uint64_t bytes_uploaded);

// Why draw calls ended before the frame's flush_batches, by kind; the draws flush_batches makes
// itself are in no kind. Each counts the draw calls that change cost.
struct DrawBreaks {
    uint32_t texture; // a sprite of another texture, or the textured quads' units all taken
    uint32_t blend;   // set_blend_mode to another mode while sprites are queued
    uint32_t clip;    // set_clip or clear_clip to another rectangle while sprites are queued
    uint32_t target;  // begin_render_target or end_render_target with anything queued
    uint32_t camera;  // set_camera with anything queued
    uint32_t full;    // a batch's capacity reached (a software rasteriser: 512 smooth shapes)
    uint32_t resource; // what queued draws use updated, resampled or freed, or pixels read back
    uint32_t effect;   // set_sprite_effect to another, or its uniforms changed, while queued
    uint32_t mesh;    // draw_sprite_mesh or draw_tile_map with anything queued beneath it
};
// What the last frame drew, over every batch: the draw calls and vertices flushed after the
// flush_batches before the last one, up to and including the last one, early flushes included.
// Empty flushes count as the batch counters count them (one draw call, no vertices). A pulled
// batch's vertices are its records times the vertices of each. Sprite meshes and tile maps count
// each of their draws and its vertices too.
struct FrameStats {
    uint32_t draw_calls;
    uint64_t vertices;
    DrawBreaks breaks;
    // Vertex and record bytes the frame sent to the driver: every flush's queued bytes and what
    // sprite meshes uploaded of their changes (not uniforms, textures or the camera).
    uint64_t bytes_uploaded;
};
FrameStats frame_stats(); // the last frame's figures, as above

// The kinds of DrawBreaks, in their order, as flush_batch_because takes them.
enum DrawBreak { DRAW_BREAK_TEXTURE, DRAW_BREAK_BLEND, DRAW_BREAK_CLIP, DRAW_BREAK_TARGET,
                 DRAW_BREAK_CAMERA, DRAW_BREAK_FULL, DRAW_BREAK_RESOURCE,
                 DRAW_BREAK_EFFECT, DRAW_BREAK_MESH };
// flush_batch, counted in frame_stats().breaks under that kind: how a renderer ends a run early.
// From the first sprite batch on, the batches registered before this one that hold anything are
// flushed first (and counted), so an early draw keeps the layering flush_batches gives.
void flush_batch_because(Batch *batch, DrawBreak kind);
// Flushes every batch that has anything queued, each counted under that kind: what changing the
// state all batches share (the framebuffer, the camera) needs. Not the end of a frame.
void flush_queued_batches(DrawBreak kind);

// ---------------------------------------------------------------------------------------------
// Shader programs and file reading (src/shader.cpp)

void read_file(const char *path, GrowList<uint8_t> *bytes); // appends; exit(1) if unreadable
// Reads the file at path (relative to the working directory) and compiles it as a shader of
// type: exit status 1 if it cannot be opened, 255 if it does not compile.
GLuint load_shader(const char *path, GLenum type);
// Compiles source text as a shader of type, `name` shown in its log line; exits with 255 if it
// does not compile.
GLuint compile_shader(const char *name, const char *source, GLenum type);
// Links the shaders (names, the list ended by 0) into a program and deletes them; exits with 255
// if it does not link.
GLuint create_program(GLuint shader, ...);

// Where the library's own shaders are read (src/asset_dir.cpp), in this order: the directory
// set_asset_dir named; else assets/ in the working directory, when there is one (the demo's
// paths, "assets/quad.vert"); else the install's share/vantrel/assets (the prefix the library was
// configured with). A file missing there fails as any shader file does. dir is copied; nullptr
// or "" goes back to that search. Call it before the set-up functions.
void set_asset_dir(const char *dir);
struct AssetPath {
    char text[4200];
};
AssetPath asset_path(const char *name); // "quad.vert" to the path it is read from now

// ---------------------------------------------------------------------------------------------
// Coloured quads (src/quad.cpp)

// The unit quad shared by both renderers: two triangles of a side-1 square centred on the origin.
inline constexpr Vector3 quad_vertex_positions[6] = {
    {-0.5f, 0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f},
    {-0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f},  {0.5f, 0.5f, 0.0f},
};

// One vertex of a coloured quad, 28 bytes, in the layout quad_vertex_attributes declares.
struct QuadVertex {
    Vector3 position; // location 0
    Vector4 colour;   // location 1
};
static_assert(sizeof(QuadVertex) == 28, "QuadVertex must be tightly packed");
// QuadVertex's layout, in attribute-location order, as batch_push_attribute takes it.
inline constexpr VertexAttribute quad_vertex_attributes[] = {
    {GL_FLOAT, 4, 3}, // position
    {GL_FLOAT, 4, 4}, // colour
};

extern Batch *quad_batch; // null until setup_quads()

// Creates quad_batch and its program from assets/quad.vert and assets/quad.frag; once, before
// drawing coloured quads.
void setup_quads();
// A coloured-quad batch of 2500 vertices (416 quads a draw call) with its program and layout.
Batch *create_quad_batch();
// Queues a quad of size (window units) centred on position; the colour's alpha blends.
void draw_quad(Vector2 position, Vector2 size, Vector4 colour);
// Queues the unit quad (side 1, centred on the origin) through transform; asserts setup_quads().
void draw_quad_trans(Matrix transform, Vector4 colour);
// Appends one coloured quad to batch, flushing it first if six more vertices would reach its
// capacity.
void push_quad(Batch *batch, Matrix transform, Vector4 colour);

// ---------------------------------------------------------------------------------------------
// Textures and textured quads (src/textures.cpp)

// Decodes an image file into an immutable RGBA8 texture with one level, linear filtering and
// clamp-to-edge wrapping, top row at t = 0. Refuses (one line, exit status 255) a path that is no
// regular file, an undecodable image, one larger than GL_MAX_TEXTURE_SIZE, than its file can
// hold, than max_image_pixels or than the decoder's buffers, and one that GL did not store.
GLuint load_texture(const char *path);
// The ceiling load_texture puts on an image's pixels (width x height), checked from the header
// before anything is allocated; a program may raise or lower it before loading.
inline constexpr uint64_t default_max_image_pixels = uint64_t{8192} * 8192; // 64 Mi pixels
extern uint64_t max_image_pixels; // pixels; default_max_image_pixels unless the program sets it

// Texture coordinates of the unit quad's vertices: position + 0.5, t = 0 at the image's top row.
inline constexpr Vector2 texture_quad_texcoords[6] = {
    {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f},
};

// One vertex of a textured quad, 40 bytes, in the layout texture_quad_vertex_attributes declares.
struct TextureQuadVertex {
    Vector3 position; // location 0
    Vector4 colour;   // location 1, the tint
    Vector2 texcoord; // location 2
    float slot;       // location 3, the texture unit as a whole float
};
static_assert(sizeof(TextureQuadVertex) == 40, "TextureQuadVertex must be tightly packed");
// TextureQuadVertex's layout, in attribute-location order, as batch_push_attribute takes it.
inline constexpr VertexAttribute texture_quad_vertex_attributes[] = {
    {GL_FLOAT, 4, 3}, // position
    {GL_FLOAT, 4, 4}, // colour
    {GL_FLOAT, 4, 2}, // texcoord
    {GL_FLOAT, 4, 1}, // slot
};

extern Batch *texture_quad_batch; // null until setup_textures()
extern int32_t max_textures;      // texture units one draw call may use, at most 32

// Creates texture_quad_batch and its program from assets/texture.vert and assets/texture.frag
// and sets max_textures; once, before drawing textured quads.
void setup_textures();
// A textured-quad batch of 2500 vertices with its program, layout and texture-unit counter.
Batch *create_texture_batch();
// Queues the whole texture as a quad of size (window units) centred on position, upright for a
// positive size; the colour multiplies the texels, alpha included.
void draw_texture(GLuint texture, Vector2 position, Vector2 size, Vector4 colour);
// Queues the textured unit quad through transform; asserts setup_textures().
void draw_texture_trans(GLuint texture, Matrix transform, Vector4 colour);
// Appends one textured quad to batch on the next free texture unit, which it binds now; flushes
// first when six more vertices would reach the capacity or every unit is taken.
void push_texture_quad(Batch *batch, GLuint texture, Matrix transform, Vector4 colour);
void texture_flush_callback(Batch *batch); // frees every texture unit of the batch

// ---------------------------------------------------------------------------------------------
// Sprites (src/sprites.cpp)

// A region of a texture, in texels; y from the image's top row.
struct Rect {
    float x, y, width, height;
};

// One record a sprite: its four corners in the unit quad's order (-x, +y), (-x, -y), (+x, -y),
// (+x, +y), its region's texture coordinates and its tint, 13 words that the vertex shader reads
// from the batch's buffer (assets/sprite.vert declares the same words). It makes the six vertices
// of the two triangles from these, copying each corner unchanged, so the corners both triangles
// share are equal bit for bit.
struct SpriteRecord {
    Vector4 corners01; // words 0-3: corners 0 and 1, {x0, y0, x1, y1}, window coordinates
    Vector4 corners23; // words 4-7: corners 2 and 3
    Vector4 texcoords; // words 8-11: the region's edges {left, top, right, bottom}, normalised
    uint8_t tint[4];   // word 12: RGBA 0..255, red in the lowest byte
};
static_assert(sizeof(SpriteRecord) == 52, "SpriteRecord must be tightly packed");
inline constexpr uint32_t sprite_record_vertices = 6; // two triangles

// llvmpipe splits a draw of independent triangles into pieces of 4095 vertices, which would cut
// a sprite's six apart and lose its rectangle path: no sub-draw of sprites holds more than 4092.
inline constexpr uint32_t sprite_vertices_per_draw = 4092;

inline constexpr uint32_t sprites_per_draw = 4096; // the most one sprite draw call holds
inline constexpr GLuint sprite_texture_unit = 32;  // the first unit the textured quads never take
// The uniform location of sprite.vert's mesh_transform, the last GL guarantees, clear of a
// program's own uniforms; identity except while a sprite mesh draws.
inline constexpr GLint sprite_transform_location = 1023;

extern Batch *sprite_batch; // null until setup_sprites()

// Creates sprite_batch (registered after the batches before it, so drawn over them) and its
// programs from assets/sprite.vert with assets/sprite.frag, and with assets/sprite_untinted.frag
// for runs tinted all white, and the smooth shapes' from assets/shape.vert and assets/shape.frag;
// exits with 255 on a driver with no texture unit above 31.
void setup_sprites();
// A sprite batch of sprites_per_draw records with its program and run state, drawn pulled.
Batch *create_sprite_batch();
// Queues region (texels; a negative width or height mirrors it) of texture as a sprite of size
// (window units) centred on position, upright. Texture 0 is a solid sprite in the tint; a name
// that is no 2D texture with storage is an assertion. Non-finite input queues nothing.
void draw_sprite(GLuint texture, Rect region, Vector2 position, Vector2 size, Vector4 tint);
// Queues region through any affine transform of the unit quad; asserts setup_sprites().
void draw_sprite_trans(GLuint texture, Rect region, Matrix transform, Vector4 tint);
// Appends one sprite to batch, flushing it first when the texture changes or it is full.
void push_sprite(Batch *batch, GLuint texture, Rect region, Matrix transform, Vector4 tint);
// Four corners of window coordinates in the unit quad's order, drawn as triangles 0, 1, 2 and
// 0, 2, 3: any convex quad, or a triangle with two corners equal.
void push_sprite_corners(Batch *batch, GLuint texture, Rect region, const Vector2 corners[4],
                         Vector4 tint);
// Queues one smooth shape: twelve words for assets/shape.vert (src/shapes.cpp lays them out) and
// a colour, in a run of shapes under their own program.
void push_shape_record(Batch *batch, const float words[12], Vector4 colour);
// At every draw: the glFlush of software rasterisers (every 2048 sprites; VANTREL_DRIVER in
// docs/software-driver.md), then the run's texture (the white texel for texture 0) bound to sprite_texture_unit.
void sprite_flush_callback(Batch *batch);

// ---------------------------------------------------------------------------------------------
// Sprite meshes (src/meshes.cpp) and tile maps (src/tile_map.cpp): sprites that stay on the GPU.
// A mesh keeps its records in a buffer of its own and uploads only what changed since its last
// draw; it draws on the sprite path, in call order, with the current blend mode, clip and camera.

// Sprites of one texture kept on the GPU; owned by the caller, released by free_sprite_mesh.
struct SpriteMesh;
// An empty mesh of texture's regions (0: solid sprites in their tints), growing as sprites are
// added; the texture's size is taken now, and it must keep it. Asserts setup_sprites().
SpriteMesh *create_sprite_mesh(GLuint texture);
// Adds the sprite draw_sprite would draw with these arguments and returns its index (0, 1, ...);
// a sprite with a NaN or an infinity is not added and UINT32_MAX is returned.
uint32_t mesh_add_sprite(SpriteMesh *mesh, Rect region, Vector2 position, Vector2 size, Vector4 tint);
// Replaces sprite `index` (asserted below the mesh's count); a non-finite sprite draws nothing.
void mesh_set_sprite(SpriteMesh *mesh, uint32_t index, Rect region, Vector2 position, Vector2 size,
                     Vector4 tint);
void mesh_clear(SpriteMesh *mesh); // no sprites; the GPU buffer is kept for the next ones
uint32_t mesh_sprite_count(const SpriteMesh *mesh);
// Draws the mesh as its draw_sprite calls through transform (its x and y rows) would draw, now:
// what is queued beneath it is drawn first and the next sprite starts a new run. Uploads what
// changed since the last draw (everything the first time, one sprite after one mesh_set_sprite);
// a non-finite transform draws nothing.
void draw_sprite_mesh(SpriteMesh *mesh, Matrix transform);
void free_sprite_mesh(SpriteMesh *mesh); // its buffer and storage; nullptr does nothing

// A grid of tile indices over a sheet, drawn in chunks of tile_map_chunk x tile_map_chunk tiles,
// each a sprite mesh made the first time the chunk can be seen; owned by the caller.
struct TileMap;
inline constexpr int tile_map_chunk = 32;                   // tiles on a chunk's side
inline constexpr int tile_map_max_side = 65536;             // the most columns or rows
inline constexpr uint64_t tile_map_max_tiles = 1ull << 26;  // columns x rows, 256 MB of indices
// A map of columns x rows tiles of tile_size (texels on the sheet, world units drawn), all -1
// (empty). The sheet's tiles are its whole tile_size cells in reading order from 0. A side below 1
// or above tile_map_max_side, more than tile_map_max_tiles tiles, a tile size that is not positive
// and finite or a sheet smaller than one tile: one line, exit status 255.
TileMap *create_tile_map(GLuint sheet, Vector2 tile_size, int columns, int rows);
// -1 empties the tile. Asserts the tile is in the map and on the sheet (-1 to tiles - 1).
void set_tile(TileMap *map, int column, int row, int tile);
int get_tile(const TileMap *map, int column, int row); // asserts the tile is in the map
int tile_map_sheet_tiles(const TileMap *map);           // the tiles the sheet has
// Draws the map with its top-left corner at position (world units), now, as a mesh is drawn: only
// the chunks, and of them the rows and columns, that the current camera (rotation and zoom
// included) and clip can show. Tiles that touch show no gap and no texel of a neighbouring cell
// at any camera.
void draw_tile_map(TileMap *map, Vector2 position);
void free_tile_map(TileMap *map); // its chunks and storage; nullptr does nothing

// ---------------------------------------------------------------------------------------------
// Canvas state: a 2D camera (src/camera.cpp), render targets (src/render_target.cpp), blend modes
// and clipping (src/draw_state.cpp). All optional: a program that uses none of them draws as before.
// The coloured and textured quads always draw with their own alpha blending and unclipped; blend
// modes and clipping apply to sprites (and so to text and shapes). Render targets and the camera
// apply to everything.

// screen = offset + rotate(zoom * (world - target)); rotation in degrees, clockwise on screen
// (y grows downward); zoom a scale, 1 being one world unit per screen coordinate. Camera2D{} is
// that identity camera.
struct Camera2D {
    Vector2 offset, target;
    float rotation = 0.0f, zoom = 1.0f;
};
// Flushes what is queued, then uploads the view and an orthographic projection over what is drawn
// into (the window's size in screen coordinates, or the render target's in pixels) into a
// uniform buffer of the library's own at binding 0. Asserts a finite, non-zero zoom. Optional: a
// program may keep uploading its own block at binding 0 instead.
void set_camera(Camera2D camera);
Vector2 world_to_screen(Camera2D camera, Vector2 world);  // the camera's formula above
Vector2 screen_to_world(Camera2D camera, Vector2 screen); // its inverse; not finite for zoom 0

// A texture to draw into: RGBA8, linear filtering, clamped to its edges, with its framebuffer.
struct RenderTarget {
    GLuint framebuffer, texture;
    int width, height; // pixels
};
// Cleared to transparent black. A size below 1 or above the driver's GL_MAX_TEXTURE_SIZE or
// GL_MAX_RENDERBUFFER_SIZE prints one line and ends the process with status 255.
RenderTarget create_render_target(int width, int height);
// Flushes what is queued, then draws into the target: its framebuffer and viewport, the current
// camera over its size, no clip. Its texture drawn as a sprite shows the drawing upright. Targets
// do not nest: asserts that none is begun, and that target is not null. The struct is copied.
void begin_render_target(const RenderTarget *target);
// Flushes what is queued into the target, then puts back the window's framebuffer, a viewport of
// its framebuffer size now, its camera (or the program's own block at binding 0) and its clip.
// Asserts that a target is begun.
void end_render_target();

// How sprites queued from now on meet what is drawn. src is the tinted texel, dst the pixel.
enum BlendMode {
    BLEND_ALPHA,         // colour src*src.a + dst*(1 - src.a), alpha src.a + dst.a*(1 - src.a)
    BLEND_PREMULTIPLIED, // src + dst*(1 - src.a), for colours already multiplied by their alpha
    BLEND_ADD,           // colour src*src.a + dst; dst's alpha kept
    BLEND_MULTIPLY,      // colour src*dst (src's alpha unused); dst's alpha kept
    BLEND_NONE,          // src replaces dst, alpha included
};
// Ends the sprites' run only when the mode changes with sprites queued. BLEND_ALPHA at start-up.
void set_blend_mode(BlendMode mode);
// Sprites queued from now on are drawn only inside this rectangle: its top-left corner and size
// in the window's screen coordinates (converted to framebuffer pixels) or, inside a render
// target, in its pixels. A zero, negative or non-finite size draws nothing until the next clip.
void set_clip(Vector2 position, Vector2 size);
void clear_clip(); // sprites drawn unclipped again

// ---------------------------------------------------------------------------------------------
// Shapes (src/shapes.cpp)
// On the sprite batch, in window coordinates, y down, drawn in call order with sprites;
// setup_sprites() is their only set-up. Smooth by default: each edge pixel gets the share of it
// the shape covers, as cairo draws it (docs/shapes.md); set_shape_antialias(false) draws hard edges. A stroke's thickness straddles the outline, half on either side, for every stroked
// shape. Input with a NaN or an infinity, a thickness or radius that is not positive, or points
// that cover nothing queues nothing.

inline constexpr float shape_miter_limit = 4.0f; // longer miters (in thicknesses) become bevels
inline constexpr float circle_max_gap = 0.25f;   // pixels between a circle and its polygon
inline constexpr uint32_t circle_min_segments = 8;    // the fewest a circle, however small
inline constexpr uint32_t circle_max_segments = 4096; // reached at a radius of about 850k pixels

// Segments of a circle of this radius (pixels): the fewest, a multiple of four, that keep the
// polygon within circle_max_gap of the circle, clamped to the limits above.
uint32_t circle_segments(float radius);
// Whether shapes queued from now on are smooth (true at start-up) or hard-edged, pixel for pixel
// as before smoothing: state of what is queued next, like the blend mode.
void set_shape_antialias(bool on);

enum LineCap { CAP_BUTT, CAP_ROUND, CAP_SQUARE }; // square: half a thickness past the end
enum LineJoin { JOIN_MITER, JOIN_ROUND, JOIN_BEVEL };
// miter_limit in thicknesses, as cairo's: a miter longer than that becomes a bevel (below 1,
// every join bevels).
struct Stroke {
    float thickness;
    LineCap cap;
    LineJoin join;
    float miter_limit;
};
// A stroke through count points with the stroke's caps and joins; repeated consecutive points
// count once; closed joins the last point back to the first (no caps). Nothing under 2 distinct
// points, for a NaN miter limit, or a cap or join outside its enum.
void draw_stroke(const Vector2 *points, uint32_t count, Stroke stroke, Vector4 colour,
                 bool closed);
// A filled rectangle of size centred on position, as draw_quad places it, its corners rounded by
// radius: clamped to half the smaller side; 0 or less draws square corners.
void draw_rounded_rect(Vector2 position, Vector2 size, float radius, Vector4 colour);
// The outline of that rounded rectangle: its path's corners grow by half the thickness outside
// and shrink by as much inside (square inside once the radius is smaller), as cairo strokes it.
void draw_rounded_rect_outline(Vector2 position, Vector2 size, float radius, float thickness,
                               Vector4 colour);
// A straight stroke with square (butt) ends at its end points; nothing when from equals to.
void draw_line(Vector2 from, Vector2 to, float thickness, Vector4 colour);
// draw_stroke with butt caps and miters up to shape_miter_limit, bevels beyond.
void draw_polyline(const Vector2 *points, uint32_t count, float thickness, Vector4 colour,
                   bool closed);
// A filled triangle, either winding; nothing when its corners are collinear.
void draw_triangle(Vector2 a, Vector2 b, Vector2 c, Vector4 colour);
// A filled polygon, either winding: convex, concave, or crossing itself, filled by the non-zero
// rule as cairo fills by default; nothing under 3 points or with no area.
void draw_polygon(const Vector2 *points, uint32_t count, Vector4 colour);
// The outline of the rectangle of this size centred on position, as draw_quad places it.
void draw_rect_outline(Vector2 position, Vector2 size, float thickness, Vector4 colour);
void draw_circle(Vector2 centre, float radius, Vector4 colour); // filled, radius in pixels
// A ring from radius - thickness / 2 to radius + thickness / 2; filled if that reaches the centre.
void draw_circle_outline(Vector2 centre, float radius, float thickness, Vector4 colour);
void draw_ellipse(Vector2 centre, Vector2 radii, Vector4 colour); // filled, axis-aligned radii

// ---------------------------------------------------------------------------------------------
// Text (src/text.cpp): FreeType rasterises, HarfBuzz shapes, glyphs draw as sprites on
// sprite_batch, in call order with every other sprite; setup_sprites() is the only set-up.

// A face at one pixel size and its glyph cache, owned by the program until free_font; not `Font`,
// which X11 defines.
struct FontFace;
// A face's vertical metrics at its pixel size, as font_metrics reports them.
struct FontMetrics {
    float ascender, descender, line_height; // pixels; descender below the baseline is negative
};

// A TrueType or OpenType file at pixel_size, the em size in pixels as CSS's font-size, in
// (0, 1024]; of a collection (.ttc, .otc), its first face. Colour fonts (CBDT bitmaps, COLR) draw
// in their own colours, the tint's alpha applied. One log line; on any failure (missing, not a
// regular file, empty, not a font, truncated, monochrome bitmap-only, a bad size) one line with
// the reason and exit status 255.
FontFace *load_font(const char *path, float pixel_size);
// Face face_index (from 0) of a collection, or 0 of a single font; an index the file does not
// have is refused as above, the line naming how many faces it has.
FontFace *load_font_face(const char *path, int face_index, float pixel_size);
// Code points font cannot map are looked up in its fallbacks, in the order added (and in theirs),
// whole grapheme clusters at a time, shaped with the fallback's own font and drawn on font's
// baseline with font's metrics; .notdef only when no font has them. Used by draw_text,
// measure_text and the paragraphs. A font added to itself, or a cycle, is an assertion.
void add_fallback_font(FontFace *font, FontFace *fallback);
FontMetrics font_metrics(const FontFace *font); // the font's own metrics at its pixel size
// The box the text's advances and lines take: width of the widest line, height = lines *
// line_height, in pixels; {0, 0} for "". Its top-left corner is draw_text's position. Glyphs may
// reach past it by their own bearings: a pixel or two in upright faces, 10 px and more in italic
// ones at 64 px; measure_text_ink gives the pixels themselves.
Vector2 measure_text(FontFace *font, const char *utf8);
// The union of the glyphs' bitmaps as draw_text draws them, in measure_text's coordinates (the
// box's top-left corner at {0, 0}): draw_text at a whole-pixel position p lights pixels only
// inside it moved by p. {0, 0, 0, 0} when no glyph has pixels ("", spaces). Rasterises the
// glyphs into the atlas as draw_text would.
Rect measure_text_ink(FontFace *font, const char *utf8);
// UTF-8 text with its box's top-left corner at position (window coordinates); the first
// baseline is at position.y + ascender, each '\n' starts a line line_height lower. Positions are
// rounded to whole pixels, so text is crisp and moves by whole pixels.
void draw_text(FontFace *font, const char *utf8, Vector2 position, Vector4 tint);
// The same text through transform, which maps the box's top-left corner (0, 0) and pixels to
// window coordinates; unrounded, sampled with linear filtering.
void draw_text_trans(FontFace *font, const char *utf8, Matrix transform, Vector4 tint);

// Paragraphs: lines broken by the Unicode rules (line_breaks) to fit a box's width, aligned in
// it, reordered per line by the bidirectional algorithm (UAX #9), each run shaped in its own
// direction and script. The paragraph's direction comes from its first strong character.
// ALIGN_LEFT and ALIGN_RIGHT are the box's left and right edges whatever that direction;
// ALIGN_JUSTIFY stretches the spaces between words of every line but a paragraph's last, which
// is aligned to the paragraph's start (left, or right for a right-to-left paragraph).
enum TextAlign { ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT, ALIGN_JUSTIFY };
// width <= 0: no wrapping, lines aligned within the widest. line_spacing multiplies
// line_height (0 means 1); line i's baseline is at i * line_height * line_spacing + ascender.
struct TextBox {
    float width;
    TextAlign align;
    float line_spacing;
};
struct ParagraphSize {
    Vector2 size;   // the widest line (spaces at a line's end not counted) x lines' height
    uint32_t lines; // 0 for ""; a mandatory break at the end adds an empty line
};
// The lines draw_paragraph makes. A line breaks at the last opportunity that fits the width, or
// between grapheme clusters of a word wider than the box; '\n', CR LF, U+2028 always break.
// Spaces at a line's end neither count nor draw. A NaN or infinite width gives {{0, 0}, 0}.
ParagraphSize measure_paragraph(FontFace *font, const char *utf8, TextBox box);
// Queues the paragraph with the box's top-left corner at position, crisp as draw_text. A NaN or
// infinite position, width or line spacing queues nothing.
void draw_paragraph(FontFace *font, const char *utf8, Vector2 position, TextBox box,
                    Vector4 tint);

// Where a line of utf8 may break by the Unicode line-breaking algorithm (UAX #14, as the ICU in
// use implements it): the byte offset after each allowed or mandatory break, in order, never 0,
// the text's length last. Writes the first capacity of them and returns how many there are.
uint32_t line_breaks(const char *utf8, uint32_t *offsets, uint32_t capacity);

// ---------------------------------------------------------------------------------------------
// A program's own pixels and what it frees (src/texture_lifetimes.cpp, src/read_back.cpp; the
// makers beside load_texture, load_font and create_render_target). Everything made here follows
// load_texture: an immutable GL_RGBA8 texture of one level, rows top first, one log line; a size
// below 1, over GL_MAX_TEXTURE_SIZE or over max_image_pixels prints one line and exits with 255.
//
// Who owns what: a texture, font or render target belongs to the program from the call that
// made it until the free_ call that ends it; the library keeps nothing of it afterwards. The
// _memory loaders copy what they keep, so the caller's bytes may be freed when they return. A
// free_, an update or a change of sampling first draws whatever queued draw still uses what it
// changes, so everything queued before it draws as it was queued (counted in
// frame_stats().breaks.resource); nothing else is drawn early. Freeing 0 or nullptr does nothing.

enum TextureFilter { FILTER_LINEAR, FILTER_NEAREST };
enum TextureWrap { WRAP_CLAMP, WRAP_REPEAT, WRAP_MIRROR };

// A width x height texture of the program's pixels: width * height * 4 bytes of RGBA, rows top
// first and packed; nullptr makes it transparent black. Linear filtering, clamped, as
// load_texture's; refused sizes as above.
GLuint create_texture(int width, int height, const uint8_t *rgba);
// Replaces the region at (x, y), width x height texels, (0, 0) the top-left texel, with rgba
// (width * height * 4 bytes, rows top first). Sprites queued before it show the old texels, those
// queued after the new. A region outside the texture or a null rgba is an assertion.
void update_texture(GLuint texture, int x, int y, int width, int height, const uint8_t *rgba);
// An encoded image of size bytes, decoded and refused exactly as load_texture decodes and
// refuses a file, `name` standing for the path in its log lines.
GLuint load_texture_memory(const uint8_t *bytes, size_t size, const char *name);
// How sprites and textured quads queued from now on sample the texture (both directions).
void set_texture_filter(GLuint texture, TextureFilter filter);
void set_texture_wrap(GLuint texture, TextureWrap wrap);
// Deletes a texture made by create_texture, load_texture or load_texture_memory, after drawing
// what queued draws use it. A render target's texture is an assertion: free_render_target it.
void free_texture(GLuint texture);

struct FontFace;
struct RenderTarget;
// A TrueType or OpenType font of size bytes, loaded and refused exactly as load_font loads and
// refuses a file, `name` standing for the path in its log lines.
FontFace *load_font_memory(const uint8_t *bytes, size_t size, float pixel_size, const char *name);
// Releases the font's atlas pages, its FreeType face, its HarfBuzz font and its caches, after
// drawing the queued text that uses it. Using the font afterwards is an assertion where the
// library can tell (text and metrics of a font no longer loaded).
void free_font(FontFace *font);
// Deletes the target's framebuffer and texture, after drawing what queued draws use its texture,
// and zeroes *target. The target being drawn into is an assertion: end_render_target() first.
void free_render_target(RenderTarget *target);

// The pixels of what is being drawn into (the render target begun, else the window's framebuffer,
// in its pixels), after drawing everything queued: width x height from (x, y), (0, 0) the
// top-left pixel, rows top first, as draw_sprite places them; width * height * 4 bytes of RGBA.
// A region outside it or a null rgba is an assertion.
void read_pixels(int x, int y, int width, int height, uint8_t *rgba);
// A PNG at path of all of what is being drawn into, decoding to exactly read_pixels' bytes. A path
// that cannot be written prints one line naming it and returns false; it never ends the process.
bool save_screenshot(const char *path);

// ---------------------------------------------------------------------------------------------
// Sprite effects (src/effects.cpp): a program's own fragment shader for sprites, text and shapes,
// set like the blend mode and drawn in call order on sprite_batch (docs/effects.md).
//
// An effect file is GLSL 4.60 without a #version line that defines
//     vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel);
// texel: the sprite's texture sampled at texcoord; tint: the sprite's tint; texcoord: normalised
// texture coordinates; pixel: the fragment's centre in pixels of what is drawn into (the window's
// framebuffer or the render target), top-left origin, so the first pixel is (0.5, 0.5). The
// returned colour is blended by the current blend mode. The library writes the #version line,
// its inputs and main() around the file and declares for it
//     uniform sampler2D effect_texture;   // the sprite's texture (the white texel for solids)
//     uniform vec2 effect_texture_size;   // its size in texels
//     uniform vec2 effect_target_size;    // what is drawn into, in pixels
// Smooth shapes hand it the white texel with their coverage as alpha, at texcoord (0.5, 0.5).
// Names beginning effect_, v_ and SHAPE_, frag_colour, and assets/shape.frag's own functions and
// globals (compiled after the file for smooth shapes) are the library's. This file draws exactly
// what no effect draws, byte for byte:
//     vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) { return texel * tint; }
struct SpriteEffect;

// Reads and compiles the file (relative to the working directory) into the effect's programs,
// logging as load_shader does. A file that cannot be read: load_shader's line on standard error,
// exit status 1; one that does not compile or link (no effect() of that signature included):
// load_shader's and create_program's lines, exit status 255. Asserts setup_sprites(). The effect
// is the caller's until free_sprite_effect.
SpriteEffect *load_sprite_effect(const char *fragment_path);
// Reads the file again and swaps in the new programs, keeping the uniforms set so far. On any
// failure it prints the same lines as load_sprite_effect, keeps the old programs and returns
// false, so a program whose effect is being edited keeps drawing. What was queued with the effect
// draws with the old programs first.
bool reload_sprite_effect(SpriteEffect *effect);
// Sprites, text and shapes queued from now on draw through effect; nullptr: the library's own
// shaders. Ends the sprites' run only when the effect changes with sprites queued. Runs drawn
// through an effect always blend, whatever their alpha. Coloured and textured quads never use it.
void set_sprite_effect(SpriteEffect *effect);
// Sets the effect's own uniform `name` (a float, vec2, vec3, vec4 or mat4 it declares) to count
// floats: 1 to 4, or 16 for a mat4 in column-major order, as GLSL stores it. Other counts are an
// assertion, as are names beginning effect_. A name the program does not have (undeclared, or
// unused and so removed by the compiler) or of another type prints one line, once, and is
// ignored. Sprites queued with the effect before a change keep the values they were queued with:
// a change of the current effect's values with sprites queued ends their run.
void set_effect_uniform(SpriteEffect *effect, const char *name, const float *values, int count);
// Draws what is queued with the effect, puts back the library's own shaders if it is current and
// releases it; nullptr does nothing.
void free_sprite_effect(SpriteEffect *effect);

#version 460 core
// Sprites, pulled: no vertex attributes. Each sprite is a 52-byte record of 13 words in the
// batch's buffer (SpriteRecord in vantrel.h), and a run is drawn as six vertices a sprite, the
// two triangles over its corners 0, 1, 2 and 0, 2, 3; vertex v belongs to sprite v / 6. Each
// vertex copies its corner and its texture coordinates from the record unchanged, so the corners
// both triangles share are equal bit for bit, and llvmpipe, finding an axis-aligned rectangle in
// a group of six vertices, rasterises the pair as one. The tint is not flat: a flat input keeps
// llvmpipe off that rectangle path, and equal at every corner it interpolates to itself.
layout(std430, binding = 0) readonly buffer SpriteRecords {
    uint words[]; // corners01 (0-3), corners23 (4-7), texcoords (8-11: l, t, r, b), tint (12)
};

layout(std140, binding = 0) uniform CameraBlock {
    mat4 view;
    mat4 projection;
};

// A sprite mesh's transform, set only while a mesh draws (sprite_transform_location in
// vantrel.h). Identity from the link on, so queued sprites, whose corners are already placed,
// and any program linked with this shader draw as they would without it: the product with the
// identity is exact.
layout(location = 1023) uniform mat4 mesh_transform = mat4(1.0);

out vec2 v_texcoord;
out vec4 v_tint;

const int corner_of_vertex[6] = int[6](0, 1, 2, 0, 2, 3);

void main() {
    int sprite = gl_VertexID / 6;
    int corner = corner_of_vertex[gl_VertexID - 6 * sprite];
    int record = 13 * sprite;
    vec2 position = uintBitsToFloat(uvec2(words[record + 2 * corner], words[record + 2 * corner + 1]));
    // Corner 0 is (-x, +y), so the left edge and the bottom row; then (left, top), (right, top)
    // and (right, bottom) round the quad.
    int s = corner < 2 ? 8 : 10;
    int t = corner == 1 || corner == 2 ? 9 : 11;
    v_texcoord = uintBitsToFloat(uvec2(words[record + s], words[record + t]));
    gl_Position = projection * view * (mesh_transform * vec4(position, 0.0, 1.0));
    v_tint = unpackUnorm4x8(words[record + 12]);
}

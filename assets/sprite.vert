#version 460 core
// Sprites: one instance a sprite, six vertices an instance, the two triangles over its corners
// 0, 1, 2 and 0, 2, 3. Each vertex copies its corner and its texture coordinates from the
// instance unchanged, so the corners both triangles share are equal bit for bit, and llvmpipe,
// finding an axis-aligned rectangle, rasterises the pair as one. The tint arrives as bytes that
// the batch core declares unnormalised, so it is scaled to 0..1 here. It is not flat: a flat
// input keeps llvmpipe off that rectangle path, and equal at every corner it interpolates to
// itself.
layout(location = 0) in vec4 corners01;
layout(location = 1) in vec4 corners23;
layout(location = 2) in vec4 texcoords; // left, top, right, bottom
layout(location = 3) in vec4 tint;

layout(std140, binding = 0) uniform CameraBlock {
    mat4 view;
    mat4 projection;
};

out vec2 v_texcoord;
out vec4 v_tint;

const int corner_of_vertex[6] = int[6](0, 1, 2, 0, 2, 3);

void main() {
    int corner = corner_of_vertex[gl_VertexID];
    vec4 pair = corner < 2 ? corners01 : corners23;
    vec2 position = (corner & 1) == 0 ? pair.xy : pair.zw;
    // Corner 0 is (-x, +y), so the left edge and the bottom row; then (left, top), (right, top)
    // and (right, bottom) round the quad.
    v_texcoord = vec2(corner < 2 ? texcoords.x : texcoords.z,
                      corner == 1 || corner == 2 ? texcoords.y : texcoords.w);
    gl_Position = projection * view * vec4(position, 0.0, 1.0);
    v_tint = tint * (1.0 / 255.0);
}

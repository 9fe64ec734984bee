#version 460 core
// Sprites: positions in window coordinates, the camera applied; the tint arrives as bytes that
// the batch core declares unnormalised, so it is scaled to 0..1 here. It is flat: all four
// corners carry the same tint, and a constant input costs the rasteriser no interpolation.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 tint;

layout(std140, binding = 0) uniform CameraBlock {
    mat4 view;
    mat4 projection;
};

out vec2 v_texcoord;
flat out vec4 v_tint;

void main() {
    gl_Position = projection * view * vec4(position, 0.0, 1.0);
    v_texcoord = texcoord;
    v_tint = tint * (1.0 / 255.0);
}

#version 460 core
// Textured quads: positions in window coordinates, the camera applied; the texture unit number
// travels as a float attribute and leaves as a flat, rounded integer.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 texcoord;
layout(location = 3) in float slot;

layout(std140, binding = 0) uniform CameraBlock {
    mat4 view;
    mat4 projection;
};

out vec4 v_colour;
out vec2 v_texcoord;
flat out int v_slot;

void main() {
    gl_Position = projection * view * vec4(position, 1.0);
    v_colour = colour;
    v_texcoord = texcoord;
    v_slot = int(slot + 0.5);
}

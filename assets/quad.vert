#version 460 core
// Coloured quads: positions arrive in window coordinates; only the camera is applied here.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;

layout(std140, binding = 0) uniform CameraBlock {
    mat4 view;
    mat4 projection;
};

out vec4 v_colour;

void main() {
    gl_Position = projection * view * vec4(position, 1.0);
    v_colour = colour;
}

#version 460 core
// Coloured quads: the vertex colour is the fill; its alpha feeds the blending.
in vec4 v_colour;

out vec4 frag_colour;

void main() {
    frag_colour = v_colour;
}

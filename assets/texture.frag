#version 460 core
// Textured quads: element i of the sampler array reads texture unit i (binding 0). The slot varies
// within one draw call, and GLSL only allows a dynamically uniform index into a sampler array, so
// each unit is selected with a constant index. The tint multiplies the texel.
in vec4 v_colour;
in vec2 v_texcoord;
flat in int v_slot;

layout(binding = 0) uniform sampler2D textures[32];

out vec4 frag_colour;

void main() {
    // Derivatives taken outside the switch: inside it, control flow is not uniform.
    vec2 dx = dFdx(v_texcoord);
    vec2 dy = dFdy(v_texcoord);
    vec4 texel = vec4(1.0, 0.0, 1.0, 1.0);
    switch (v_slot) {
    case 0: texel = textureGrad(textures[0], v_texcoord, dx, dy); break;
    case 1: texel = textureGrad(textures[1], v_texcoord, dx, dy); break;
    case 2: texel = textureGrad(textures[2], v_texcoord, dx, dy); break;
    case 3: texel = textureGrad(textures[3], v_texcoord, dx, dy); break;
    case 4: texel = textureGrad(textures[4], v_texcoord, dx, dy); break;
    case 5: texel = textureGrad(textures[5], v_texcoord, dx, dy); break;
    case 6: texel = textureGrad(textures[6], v_texcoord, dx, dy); break;
    case 7: texel = textureGrad(textures[7], v_texcoord, dx, dy); break;
    case 8: texel = textureGrad(textures[8], v_texcoord, dx, dy); break;
    case 9: texel = textureGrad(textures[9], v_texcoord, dx, dy); break;
    case 10: texel = textureGrad(textures[10], v_texcoord, dx, dy); break;
    case 11: texel = textureGrad(textures[11], v_texcoord, dx, dy); break;
    case 12: texel = textureGrad(textures[12], v_texcoord, dx, dy); break;
    case 13: texel = textureGrad(textures[13], v_texcoord, dx, dy); break;
    case 14: texel = textureGrad(textures[14], v_texcoord, dx, dy); break;
    case 15: texel = textureGrad(textures[15], v_texcoord, dx, dy); break;
    case 16: texel = textureGrad(textures[16], v_texcoord, dx, dy); break;
    case 17: texel = textureGrad(textures[17], v_texcoord, dx, dy); break;
    case 18: texel = textureGrad(textures[18], v_texcoord, dx, dy); break;
    case 19: texel = textureGrad(textures[19], v_texcoord, dx, dy); break;
    case 20: texel = textureGrad(textures[20], v_texcoord, dx, dy); break;
    case 21: texel = textureGrad(textures[21], v_texcoord, dx, dy); break;
    case 22: texel = textureGrad(textures[22], v_texcoord, dx, dy); break;
    case 23: texel = textureGrad(textures[23], v_texcoord, dx, dy); break;
    case 24: texel = textureGrad(textures[24], v_texcoord, dx, dy); break;
    case 25: texel = textureGrad(textures[25], v_texcoord, dx, dy); break;
    case 26: texel = textureGrad(textures[26], v_texcoord, dx, dy); break;
    case 27: texel = textureGrad(textures[27], v_texcoord, dx, dy); break;
    case 28: texel = textureGrad(textures[28], v_texcoord, dx, dy); break;
    case 29: texel = textureGrad(textures[29], v_texcoord, dx, dy); break;
    case 30: texel = textureGrad(textures[30], v_texcoord, dx, dy); break;
    case 31: texel = textureGrad(textures[31], v_texcoord, dx, dy); break;
    }
    frag_colour = texel * v_colour;
}

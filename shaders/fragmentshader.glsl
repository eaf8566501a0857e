#version 130
// Fragment stage of the 3D scene: texture times vertex colour, times the light of the vertex
// stage (ambient and directional lights) plus, per pixel, the point lights in use (lightCount
// minus directionalCount of them); then fogged linearly with the eye distance when fog is on.
// The engine builds this program twice: as it is, for frames with point lights, and with
// PER_PIXEL_LIGHTS defined to 0, for the others; a software renderer runs a loop's body even
// for no lights, so leaving the code out is what makes those frames cheap.
// In a browser this is GLSL ES 1.00 (see the vertex stage); there the engine binds a real white
// texture for untextured drawing, as WebGL has no image for name 0.
#ifdef GL_ES
// Uniforms shared with the vertex stage must have its precision there.
precision highp int;
#define FROM_VERTEX varying
#define FOR_LIGHTS(i, first, end) for (int i = 0; i < 9; ++i) if (i >= (first) && i < (end))
#define SAMPLE(unit, at) texture2D(unit, at)
#else
#define FROM_VERTEX in
#define FOR_LIGHTS(i, first, end) for (int i = (first); i < (end); ++i)
#define SAMPLE(unit, at) (textureSize(unit, 0).x > 0 ? texture(unit, at) : vec4(1.0))
#endif
#ifndef PER_PIXEL_LIGHTS
#define PER_PIXEL_LIGHTS 1
#endif

uniform sampler2D texture0;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 fogColor;
uniform int fogEnabled;
uniform int usesLight;
// Lights in eye space, directional ones first: w = 0 for a direction toward the light, 1 for a
// point light, whose attenuation (constant, linear, quadratic) and range (0: none) apply.
uniform int lightCount;
uniform int directionalCount;
uniform vec4 lightPosition[9];
uniform vec3 lightColor[9];
uniform vec3 lightAmbient[9];
uniform vec3 lightAttenuation[9];
uniform float lightRange[9];
// Free values for effects of the application, and a per-texture number; the stock program
// accepts them and leaves the picture unchanged.
uniform vec3 data;
uniform int userDefinedTextureId;
uniform mat4 cameraMatrix;

FROM_VERTEX vec3 eyePosition;
FROM_VERTEX vec3 eyeNormal;
FROM_VERTEX vec3 vertexLight;

const float SHININESS = 20.0;

#if PER_PIXEL_LIGHTS
// The light's values come as arguments: ES indexes uniform arrays only by a loop's counter.
vec3 pointLight(vec3 position, vec3 color, vec3 ambient, vec3 k, float range, vec3 normal, vec3 toEye) {
    vec3 toLight = position - eyePosition;
    float distance = length(toLight);
    float attenuation = 1.0 / (k.x + k.y * distance + k.z * distance * distance);
    if (range > 0.0) {
        // Fades to nothing at the range, smoothly, so lit areas have no hard edge.
        float r = clamp(1.0 - pow(distance / range, 4.0), 0.0, 1.0);
        attenuation *= r * r;
    }
    toLight = normalize(toLight);
    float diffuse = max(dot(normal, toLight), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0) {
        specular = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), SHININESS);
    }
    return attenuation * (ambient + (diffuse + 0.25 * specular) * color);
}
#endif

void main() {
    // Untextured lines and shapes bind texture name 0, which the scene gives one white texel;
    // a name 0 without an image counts as white too, so they keep their vertex colour.
    vec4 texel = SAMPLE(texture0, gl_TexCoord[0].st);
    vec4 color = texel * gl_Color;

    vec3 light = vertexLight;
#if PER_PIXEL_LIGHTS
    if (usesLight == 1) {
        vec3 normal = normalize(gl_FrontFacing ? eyeNormal : -eyeNormal);
        vec3 toEye = normalize(-eyePosition);
        FOR_LIGHTS(i, directionalCount, lightCount) {
            light += pointLight(lightPosition[i].xyz, lightColor[i], lightAmbient[i], lightAttenuation[i],
                                lightRange[i], normal, toEye);
        }
    }
#endif
    color.rgb *= min(light, vec3(1.0));

    if (fogEnabled == 1 && fogEnd > fogStart) {
        float fogFactor = clamp((fogEnd - length(eyePosition)) / (fogEnd - fogStart), 0.0, 1.0);
        color.rgb = mix(fogColor.rgb, color.rgb, fogFactor);
    }
    gl_FragColor = color;
}

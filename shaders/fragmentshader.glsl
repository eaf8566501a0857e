#version 130
// Fragment stage of the 3D scene: texture times vertex colour, times the light of the vertex
// stage (ambient and directional lights) plus, per pixel, the point lights in use (lightCount
// minus directionalCount of them); then fogged linearly with the eye distance when fog is on.
// The engine builds this program twice: as it is, for frames with point lights, and with
// PER_PIXEL_LIGHTS defined to 0, for the others; a software renderer runs a loop's body even
// for no lights, so leaving the code out is what makes those frames cheap.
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

in vec3 eyePosition;
in vec3 eyeNormal;
in vec3 vertexLight;

const float SHININESS = 20.0;

#if PER_PIXEL_LIGHTS
vec3 pointLight(int i, vec3 normal, vec3 toEye) {
    vec3 toLight = lightPosition[i].xyz - eyePosition;
    float distance = length(toLight);
    vec3 k = lightAttenuation[i];
    float attenuation = 1.0 / (k.x + k.y * distance + k.z * distance * distance);
    float range = lightRange[i];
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
    return attenuation * (lightAmbient[i] + (diffuse + 0.25 * specular) * lightColor[i]);
}
#endif

void main() {
    // Untextured lines and shapes bind texture name 0, which the scene gives one white texel;
    // a name 0 without an image counts as white too, so they keep their vertex colour.
    vec4 texel = textureSize(texture0, 0).x > 0 ? texture(texture0, gl_TexCoord[0].st) : vec4(1.0);
    vec4 color = texel * gl_Color;

    vec3 light = vertexLight;
#if PER_PIXEL_LIGHTS
    if (usesLight == 1) {
        vec3 normal = normalize(gl_FrontFacing ? eyeNormal : -eyeNormal);
        vec3 toEye = normalize(-eyePosition);
        for (int i = directionalCount; i < lightCount; ++i) {
            light += pointLight(i, normal, toEye);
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

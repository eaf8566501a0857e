#version 130
// Fragment stage of the 3D scene: texture times vertex colour, lit per pixel by the lights the
// scene hands over (only those in use: "lightCount") when usesLight is 1, then fogged linearly
// with the eye distance when fog is on.

uniform sampler2D texture0;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 fogColor;
uniform int fogEnabled;
uniform int usesLight;
// Lights in eye space: w = 0 for a direction toward the light (the sun), 1 for a point light,
// whose attenuation (constant, linear, quadratic) and range (0: none) apply.
uniform int lightCount;
uniform vec4 lightPosition[9];
uniform vec3 lightColor[9];
uniform vec3 lightAmbient[9];
uniform vec3 lightAttenuation[9];
uniform float lightRange[9];
// Global ambient light, already times the material's ambient factor.
uniform vec3 ambientLight;
// Free values for effects of the application, and a per-texture number; the stock program
// accepts them and leaves the picture unchanged.
uniform vec3 data;
uniform int userDefinedTextureId;
uniform mat4 cameraMatrix;

in vec3 eyePosition;
in vec3 eyeNormal;

const float SHININESS = 20.0;

vec3 lightContribution(int i, vec3 normal, vec3 toEye) {
    vec4 position = lightPosition[i];
    vec3 toLight = position.xyz - eyePosition * position.w;
    float attenuation = 1.0;
    if (position.w != 0.0) {
        float distance = length(toLight);
        vec3 k = lightAttenuation[i];
        attenuation = 1.0 / (k.x + k.y * distance + k.z * distance * distance);
        float range = lightRange[i];
        if (range > 0.0) {
            // Fades to nothing at the range, smoothly, so lit areas have no hard edge.
            float r = clamp(1.0 - pow(distance / range, 4.0), 0.0, 1.0);
            attenuation *= r * r;
        }
    }
    toLight = normalize(toLight);
    float diffuse = max(dot(normal, toLight), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0) {
        vec3 halfway = normalize(toLight + toEye);
        specular = pow(max(dot(normal, halfway), 0.0), SHININESS);
    }
    // Highlights brighten the colour but are kept modest so textures stay readable.
    vec3 lit = lightAmbient[i] + (diffuse + 0.25 * specular) * lightColor[i];
    return attenuation * lit;
}

void main() {
    // Untextured lines and shapes bind texture name 0, which the scene gives one white texel;
    // a name 0 without an image counts as white too, so they keep their vertex colour.
    vec4 texel = textureSize(texture0, 0).x > 0 ? texture(texture0, gl_TexCoord[0].st) : vec4(1.0);
    vec4 color = texel * gl_Color;

    if (usesLight == 1) {
        vec3 normal = normalize(gl_FrontFacing ? eyeNormal : -eyeNormal);
        vec3 toEye = normalize(-eyePosition);
        vec3 light = ambientLight;
        for (int i = 0; i < lightCount; ++i) {
            light += lightContribution(i, normal, toEye);
        }
        color.rgb *= min(light, vec3(1.0));
    }

    if (fogEnabled == 1 && fogEnd > fogStart) {
        float fogFactor = clamp((fogEnd - length(eyePosition)) / (fogEnd - fogStart), 0.0, 1.0);
        color.rgb = mix(fogColor.rgb, color.rgb, fogFactor);
    }
    gl_FragColor = color;
}

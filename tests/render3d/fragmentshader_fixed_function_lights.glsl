#version 130
// The 3D scene's fragment stage as it was when it read the fixed-function light state and looped
// over all eight slots; tests and the block-world bench compare the current program with it.

uniform sampler2D texture0;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 fogColor;
uniform int usesLight;
uniform int enabledLights;
// Free values for effects of the application, and a per-texture number; the stock program
// accepts them and leaves the picture unchanged.
uniform vec3 data;
uniform int userDefinedTextureId;
uniform mat4 cameraMatrix;

in vec3 eyePosition;
in vec3 eyeNormal;

vec3 lightContribution(int i, vec3 normal, vec3 toEye) {
    gl_LightSourceParameters light = gl_LightSource[i];
    vec3 toLight = light.position.xyz - eyePosition * light.position.w;
    float distance = length(toLight);
    toLight = normalize(toLight);
    float attenuation = 1.0;
    if (light.position.w != 0.0) {
        attenuation = 1.0 / (light.constantAttenuation + light.linearAttenuation * distance +
                             light.quadraticAttenuation * distance * distance);
    }
    float diffuse = max(dot(normal, toLight), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0) {
        vec3 halfway = normalize(toLight + toEye);
        specular = pow(max(dot(normal, halfway), 0.0), gl_FrontMaterial.shininess);
    }
    vec3 lit = light.ambient.rgb * gl_FrontMaterial.ambient.rgb + diffuse * light.diffuse.rgb * gl_FrontMaterial.diffuse.rgb;
    // Highlights brighten the colour but are kept modest so textures stay readable.
    lit += 0.25 * specular * light.specular.rgb * gl_FrontMaterial.specular.rgb;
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
        vec3 light = gl_LightModel.ambient.rgb * gl_FrontMaterial.ambient.rgb;
        for (int i = 0; i < 8; ++i) {
            if ((enabledLights & (1 << i)) != 0) {
                light += lightContribution(i, normal, toEye);
            }
        }
        color.rgb *= min(light, vec3(1.0));
    }

    float fogFactor = fogEnd > fogStart ? clamp((fogEnd - length(eyePosition)) / (fogEnd - fogStart), 0.0, 1.0) : 1.0;
    color.rgb = mix(fogColor.rgb, color.rgb, fogFactor);
    gl_FragColor = color;
}

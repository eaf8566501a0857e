#version 130
// Vertex stage of the 3D scene: hands the eye-space position and normal to the fragment stage,
// and lights the vertex by the ambient light and the directional lights (the sun), which are the
// same all over a flat face. Point lights vary across a face and are lit per pixel.
// In a browser the engine drops the #version line and WebGL compiles this as GLSL ES 1.00, whose
// fixed-function inputs Emscripten's GL emulation supplies; GL_ES marks what differs there.
#ifdef GL_ES
#define TO_FRAGMENT varying
// ES has no normal matrix: the cofactors of the model-view's 3 x 3 part are its inverse transpose
// times its determinant, whose size the normalizing drops and whose sign a mirror needs kept.
mat3 cofactors(vec3 x, vec3 y, vec3 z) {
    return mat3(cross(y, z), cross(z, x), cross(x, y)) * sign(dot(x, cross(y, z)));
}
#define NORMAL_MATRIX cofactors(gl_ModelViewMatrix[0].xyz, gl_ModelViewMatrix[1].xyz, gl_ModelViewMatrix[2].xyz)
// ES loops need constant bounds.
#define FOR_LIGHTS(i, first, end) for (int i = 0; i < 9; ++i) if (i >= (first) && i < (end))
#else
#define TO_FRAGMENT out
#define NORMAL_MATRIX gl_NormalMatrix
#define FOR_LIGHTS(i, first, end) for (int i = (first); i < (end); ++i)
#endif

uniform mat4 cameraMatrix;
uniform int usesLight;
// The lights in use, in eye space, directional ones first (see the fragment stage).
uniform int directionalCount;
uniform vec4 lightPosition[9];
uniform vec3 lightColor[9];
uniform vec3 ambientLight;

TO_FRAGMENT vec3 eyePosition;
TO_FRAGMENT vec3 eyeNormal;
// What multiplies the colour before point lights add theirs; 1 when lighting is off.
TO_FRAGMENT vec3 vertexLight;

const float SHININESS = 20.0;

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = eye.xyz;
    eyeNormal = NORMAL_MATRIX * gl_Normal;
    vertexLight = vec3(1.0);
    if (usesLight == 1) {
        vec3 normal = normalize(eyeNormal);
        vec3 toEye = normalize(-eye.xyz);
        vertexLight = ambientLight;
        FOR_LIGHTS(i, 0, directionalCount) {
            vec3 toLight = normalize(lightPosition[i].xyz);
            float diffuse = max(dot(normal, toLight), 0.0);
            float specular = 0.0;
            if (diffuse > 0.0) {
                specular = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), SHININESS);
            }
            // Highlights brighten the colour but are kept modest so textures stay readable.
            vertexLight += (diffuse + 0.25 * specular) * lightColor[i];
        }
    }
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
#ifndef GL_ES
    gl_BackColor = gl_Color;
#endif
    gl_Position = gl_ProjectionMatrix * eye;
}

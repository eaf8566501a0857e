#version 130
// Vertex stage of the 3D scene: hands the eye-space position and normal to the fragment stage,
// and lights the vertex by the ambient light and the directional lights (the sun), which are the
// same all over a flat face. Point lights vary across a face and are lit per pixel.

uniform mat4 cameraMatrix;
uniform int usesLight;
// The lights in use, in eye space, directional ones first (see the fragment stage).
uniform int directionalCount;
uniform vec4 lightPosition[9];
uniform vec3 lightColor[9];
uniform vec3 ambientLight;

out vec3 eyePosition;
out vec3 eyeNormal;
// What multiplies the colour before point lights add theirs; 1 when lighting is off.
out vec3 vertexLight;

const float SHININESS = 20.0;

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    vertexLight = vec3(1.0);
    if (usesLight == 1) {
        vec3 normal = normalize(eyeNormal);
        vec3 toEye = normalize(-eye.xyz);
        vertexLight = ambientLight;
        for (int i = 0; i < directionalCount; ++i) {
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
    gl_BackColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
